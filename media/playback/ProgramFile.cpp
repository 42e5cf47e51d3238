/*
 * Reads a program stream by byte offset and works out its timeline by scanning pieces of it. Open
 * sets up the descriptors; the duration, origin and seek calls then scan the head and the tail and
 * keep what they find under mutex_. KeyAtOrBefore turns a media time into a pack offset, and the
 * reader goes on from there with ReadAt, which waits when a growing file runs out. Scans and reads
 * use pread, so they share one descriptor without moving a common position. Open and Close replace
 * the descriptors without a lock and must not run alongside the other calls.
 */
#include "ProgramFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace media::playback {
namespace {

constexpr size_t kHeadBytes = 2u << 20;  // where the first packets of both streams must be
constexpr size_t kTailBytes = 1u << 20;  // holds the last pictures' packets
constexpr size_t kMaxTailBytes = 64u << 20;
constexpr size_t kChunk = 1u << 20;
constexpr int kPollMs = 200;  // a wait's bound when no growth or interrupt wakes it

// Stream ticks are 90 kHz: 90000 ticks * 1000 / 9 = 10,000,000 units of 100 ns, one second.
// Multiplying first keeps the precision.
int64_t ticksTo100ns(int64_t ticks) {
    return ticks * 1000 / 9;
}
int64_t from100nsToTicks(int64_t t) {
    return t * 9 / 1000;
}

}  // namespace

ProgramFile::ProgramFile() = default;

ProgramFile::~ProgramFile() {
    Close();
}

bool ProgramFile::Open(const std::string& path, bool growing) {
    Close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory opens for reading without an error, so it is caught here. The code is saved
        // because closing the descriptor may change errno, which the caller reads.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        Close();
        errno = error;
        return false;
    }
    path_ = path;
    growing_ = growing;
    // A finished file never makes ReadAt wait.
    finished_ = !growing;
    interrupted_ = false;
    if (growing) {
        // If either descriptor cannot be made it stays negative; poll skips negative descriptors,
        // and the wait falls back on its time bound.
        notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify_ >= 0) ::inotify_add_watch(notify_, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    std::lock_guard lock(mutex_);
    headKnown_ = bothStreams_ = false;
    tailScannedSize_ = 0;
    lastPts_ = -1;
    return true;
}

void ProgramFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    if (notify_ >= 0) ::close(notify_);
    if (wake_ >= 0) ::close(wake_);
    fd_ = notify_ = wake_ = -1;
    path_.clear();
}

bool ProgramFile::IsOpen() const {
    return fd_ >= 0;
}

void ProgramFile::SetFinished() {
    finished_ = true;
    Interrupt();
    interrupted_ = false;  // not a flush: the reader goes on to the end
}

bool ProgramFile::Finished() const {
    return finished_.load();
}

uint64_t ProgramFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

StreamScan ProgramFile::scanAt(uint64_t offset, size_t bytes) const {
    std::vector<uint8_t> data(bytes);
    const ssize_t n = ::pread(fd_, data.data(), bytes, static_cast<off_t>(offset));
    // An empty result stands for both a failed read and an offset at or past the end.
    if (n <= 0) return {};
    data.resize(static_cast<size_t>(n));
    return ScanProgramStream(data, offset);
}

bool ProgramFile::scanHead() {
    if (fd_ < 0) return false;
    {
        std::lock_guard lock(mutex_);
        // Once both streams are found the answer is final. Until then each call reads the head
        // again, because a growing file may have gained what was lacking.
        if (headKnown_ && bothStreams_) return true;
    }
    StreamScan s = scanAt(0, kHeadBytes);
    std::lock_guard lock(mutex_);
    if (s.firstScr && s.firstVideoPts && !s.groups.empty()) {
        headKnown_ = true;
        firstScr_ = *s.firstScr;
        // Media time 0 is the first group's I-picture: the first picture a decoder can show.
        firstPts_ = s.groups.front().iPicturePts;
        framePeriod_ = s.framePeriod;
    }
    bothStreams_ = headKnown_ && s.sawSequenceHeader && s.sawVideoPacket && s.sawAudioPacket;
    return headKnown_;
}

bool ProgramFile::HasBothStreams() {
    scanHead();
    std::lock_guard lock(mutex_);
    return bothStreams_;
}

bool ProgramFile::Origin(int64_t* firstScr, int64_t* firstPts) {
    if (!scanHead()) return false;
    std::lock_guard lock(mutex_);
    *firstScr = firstScr_;
    *firstPts = firstPts_;
    return true;
}

void ProgramFile::scanTail() {
    const uint64_t size = Size();
    {
        std::lock_guard lock(mutex_);
        // The tail is read again only after the file has changed size.
        if (size == tailScannedSize_) return;
    }
    // A recording whose sound outlasts its pictures ends in sound and padding packs only: look
    // further back until a picture is found.
    StreamScan s;
    // Tries the last 1, 4, 16 and 64 MiB, stopping early at a picture or at the start of the file.
    for (uint64_t span = kTailBytes;; span *= 4) {
        const uint64_t from = size > span ? size - span : 0;
        s = scanAt(from, static_cast<size_t>(size - from));
        if (s.lastVideoPts || from == 0 || span >= kMaxTailBytes) break;
    }
    std::lock_guard lock(mutex_);
    tailScannedSize_ = size;
    // The last picture time never moves back.
    if (s.lastVideoPts) lastPts_ = std::max(lastPts_, *s.lastVideoPts);
}

int64_t ProgramFile::Duration() {
    if (!scanHead()) return -1;
    scanTail();
    std::lock_guard lock(mutex_);
    if (lastPts_ < firstPts_) return -1;
    // The last picture's own display time is counted: first at 0, last at 87087 and a period of
    // 3003 give 90090 ticks, or 10,010,000 units (1.001 s).
    return ticksTo100ns(lastPts_ + framePeriod_ - firstPts_);
}

std::optional<ProgramFile::Key> ProgramFile::KeyAtOrBefore(int64_t mediaTime) {
    const int64_t duration = Duration();
    if (duration < 0) return std::nullopt;
    int64_t firstPts;
    {
        std::lock_guard lock(mutex_);
        firstPts = firstPts_;
    }
    mediaTime = std::clamp<int64_t>(mediaTime, 0, duration);
    const int64_t target = firstPts + from100nsToTicks(mediaTime);
    // A group's packs are sent ahead of its presentation: start looking at packs whose clock is
    // well before the target (the mux lead plus a group or two), found by bisection on offsets.
    const int64_t lookFrom = target - 3 * 90000;
    uint64_t lo = 0, hi = Size();
    while (hi - lo > kChunk / 4) {
        const uint64_t mid = lo + (hi - lo) / 2;
        // The 64 KiB probe is shorter than half of the smallest interval searched (over 256 KiB),
        // so a pack found in it lies below hi and lo cannot pass hi.
        StreamScan s = scanAt(mid, 64 * 1024);
        if (!s.firstScr) {
            hi = mid;
            continue;
        }
        if (*s.firstScr < lookFrom)
            lo = *s.firstPackOffset;
        else
            hi = mid;
    }
    std::optional<GroupStart> best;
    const uint64_t size = Size();
    for (uint64_t at = lo; at < size;) {
        StreamScan s = scanAt(at, kChunk);
        bool past = false;
        for (const auto& g : s.groups) {
            if (g.iPicturePts <= target)
                best = g;
            else
                past = true;
        }
        // Stops at the first group past the target, or when the last pack found is no further than
        // the current offset, which would repeat the same scan forever.
        if (past || !s.firstPackOffset || s.lastPackOffset <= at) break;
        at = s.lastPackOffset;  // the last pack may be cut: scan it again with the next chunk
    }
    // No group was found at or before the target: start from the first one in the file.
    if (!best) {
        StreamScan head = scanAt(0, kHeadBytes);
        if (head.groups.empty()) return std::nullopt;
        best = head.groups.front();
    }
    return Key{best->packOffset, ticksTo100ns(best->iPicturePts - firstPts), best->iPicturePts};
}

ProgramFile::Read ProgramFile::ReadAt(uint64_t offset, uint8_t* out, size_t size, size_t* got) {
    *got = 0;
    for (;;) {
        if (interrupted_) return Read::Interrupted;
        const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
        if (n < 0) return Read::Error;
        // Returns whatever is there, even less than asked; just an empty read goes on to the end
        // checks and the wait.
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return Read::Data;
        }
        if (finished_ || endsWithEndCode()) return Read::End;
        waitForGrowth(offset);
    }
}

bool ProgramFile::endsWithEndCode() {
    // The writer's last bytes are the program end code: it has finished.
    const uint64_t size = Size();
    uint8_t tail[4];
    if (size < 4 || ::pread(fd_, tail, 4, static_cast<off_t>(size - 4)) != 4) return false;
    if (tail[0] != 0 || tail[1] != 0 || tail[2] != 1 || tail[3] != 0xB9) return false;
    // From here Finished() is true without a call to SetFinished, so the source can report a size.
    finished_ = true;
    return true;
}

bool ProgramFile::waitForGrowth(uint64_t size) {
    // Catches growth that came between the empty read and this call.
    if (Size() > size) return true;
    pollfd fds[2] = {{notify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int n = ::poll(fds, 2, kPollMs);
    if (n > 0) {
        // Both descriptors are drained, or the next poll would return at once for an old event.
        char buffer[4096];
        if (fds[0].revents & POLLIN)
            while (::read(notify_, buffer, sizeof buffer) > 0) {
            }
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t r = ::read(wake_, &v, sizeof v);
        }
    }
    return Size() > size;
}

void ProgramFile::Interrupt() {
    // The flag is set before the wake, so a woken reader finds it.
    interrupted_ = true;
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
    }
}

void ProgramFile::Resume() {
    // A wake written while nobody waited stays in the eventfd and costs the next wait one early
    // return.
    interrupted_ = false;
}

}  // namespace media::playback
