/*
 * Stands between the encoder library, which writes to a path, and the real output file, so that
 * write errors can be reported and bytes counted. The library opens the write end of a pipe
 * through libraryPath, and a thread copies what arrives into the file. The calls go in order:
 * start, libraryPath, libraryOpened once the library holds its own descriptor, and finish after it
 * has closed it.
 */
#include "OutputRelay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace encodeDriver {

OutputRelay::OutputRelay(std::string path) : path_(std::move(path)) {}

OutputRelay::~OutputRelay() {
    // The write end must be closed before the join, or the thread would wait for input forever.
    libraryOpened();
    finish();
}

bool OutputRelay::start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        setError(std::string("cannot make a pipe: ") + std::strerror(errno));
        return false;
    }
    // Both ends are stored before the thread starts, as relay reads readEnd_ at once.
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    thread_ = std::thread([this] { relay(); });
    return true;
}

std::string OutputRelay::libraryPath() const {
    // Names this process's own descriptor, so it is usable only between start and libraryOpened.
    return "/proc/self/fd/" + std::to_string(writeEnd_);
}

void OutputRelay::libraryOpened() {
    // The thread sees the end of the pipe only when every write end is closed, this one included.
    if (writeEnd_ >= 0) ::close(writeEnd_);
    writeEnd_ = -1;
}

void OutputRelay::finish() {
    if (thread_.joinable()) thread_.join();
}

std::string OutputRelay::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void OutputRelay::setError(const std::string& text) {
    std::lock_guard lock(mutex_);
    // The first error is kept, being nearest the cause.
    if (error_.empty()) error_ = text;
}

void OutputRelay::relay() {
    int out = -1;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The file is opened when the first bytes arrive, so a run that yields none leaves an
        // existing file untouched.
        if (out < 0) {
            do {
                out = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            } while (out < 0 && errno == EINTR);
            if (out < 0) {
                setError("cannot open " + path_ + ": " + std::strerror(errno));
                break;
            }
        }
        // One write may take only part of the buffer, so the rest is offered again from done.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                setError("cannot write " + path_ + ": " + std::strerror(w < 0 ? errno : EIO));
                ::close(out);
                // The library's next write into the pipe fails, and its run ends in error.
                ::close(readEnd_);
                readEnd_ = -1;
                return;
            }
            done += w;
            written_ += static_cast<uint64_t>(w);
        }
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (out >= 0 && ::close(out) != 0) setError("cannot write " + path_ + ": " + std::strerror(errno));
    ::close(readEnd_);
    readEnd_ = -1;
}

}  // namespace encodeDriver
