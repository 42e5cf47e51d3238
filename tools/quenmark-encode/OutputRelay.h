#pragma once
// The encoder library writes its stream into a pipe of ours (it opens the path it is given once
// to check it and once more for the run); the relay writes what comes out of the pipe to the
// output file, which it opens once, when the first bytes arrive. So a named pipe sees one
// writer, a run refused before it codes anything leaves an existing file untouched, and a
// failed write (full disk, a reader that went away) is reported instead of lost.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace encodeDriver {

class OutputRelay {
  public:
    explicit OutputRelay(std::string path);
    ~OutputRelay();
    OutputRelay(const OutputRelay&) = delete;
    OutputRelay& operator=(const OutputRelay&) = delete;

    // False with error() when no pipe can be made.
    bool start();
    // The path to give the library: its own way into our pipe.
    std::string libraryPath() const;
    // After the library has opened the path for its run (or given up): our copy of the pipe's
    // writing end closes, so the pipe ends when the library's does.
    void libraryOpened();
    // Waits until the library's stream has ended and everything is written.
    void finish();

    uint64_t bytesWritten() const { return written_; }
    // Empty when every byte reached the file.
    std::string error() const;

  private:
    void relay();
    void setError(const std::string& text);

    std::string path_;
    int readEnd_ = -1, writeEnd_ = -1;
    std::thread thread_;
    std::atomic<uint64_t> written_{0};
    mutable std::mutex mutex_;
    std::string error_;
};

}  // namespace encodeDriver
