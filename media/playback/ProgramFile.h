#pragma once
// A program-stream file as the players' sources read it, finished or still being written: its
// timeline (media time 0 is the first picture), the group of pictures to start from for a seek
// (the one whose I-picture is at or before the target), and reads that wait at the end of a file
// that grows. Plain C++ over POSIX files; the source elements are thin shells around it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "ProgramStreamScan.h"

namespace media::playback {

class ProgramFile {
  public:
    ProgramFile();
    ~ProgramFile();
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    // False when the file cannot be opened for reading; a growing file may still be empty.
    bool Open(const std::string& path, bool growing);
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return path_; }
    bool Growing() const { return growing_.load(); }
    // The writer finished: reads end at the end of the file from now on. A file that ends with the
    // program end code has finished too.
    void SetFinished();
    bool Finished() const;

    uint64_t Size() const;
    // The file holds a pack header, a sequence header and packets of both streams, so that a
    // demuxer connected to it finds both its outputs.
    bool HasBothStreams();

    // Media time in 100 ns units: picture times less the first picture's.
    int64_t Duration();  // -1 while the file holds no picture
    struct Key {
        uint64_t offset;    // the pack to read from
        int64_t mediaTime;  // its I-picture's media time (100 ns)
        int64_t pts;        // the same as a 90 kHz stream time
    };
    // The group whose I-picture is at or before `mediaTime` (clamped to 0..duration).
    std::optional<Key> KeyAtOrBefore(int64_t mediaTime);
    // The first pack's clock reference and the first picture's time (90 kHz); false until known.
    bool Origin(int64_t* firstScr, int64_t* firstPts);

    // Reads up to `size` bytes at `offset`. A growing file that has nothing more waits for it
    // (woken by growth, by Interrupt, or after the poll bound) until the writer finishes.
    enum class Read { Data, End, Interrupted, Error };
    Read ReadAt(uint64_t offset, uint8_t* out, size_t size, size_t* got);
    // Ends a wait in ReadAt, now and until Resume (a flush, a stop).
    void Interrupt();
    void Resume();

  private:
    bool scanHead();
    void scanTail();
    StreamScan scanAt(uint64_t offset, size_t bytes) const;
    bool waitForGrowth(uint64_t size);
    bool endsWithEndCode();

    std::string path_;
    int fd_ = -1;
    int notify_ = -1;  // inotify on the file: woken by its writes
    int wake_ = -1;    // eventfd: Interrupt
    std::atomic<bool> growing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> interrupted_{false};

    mutable std::mutex mutex_;  // what the scans found
    bool headKnown_ = false;
    bool bothStreams_ = false;
    int64_t firstScr_ = 0, firstPts_ = 0, framePeriod_ = 3003;
    uint64_t tailScannedSize_ = 0;
    int64_t lastPts_ = -1;
};

}  // namespace media::playback
