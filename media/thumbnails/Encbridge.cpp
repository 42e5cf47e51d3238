// The exported thumbnail calls. Each thread has its own open file, so recorders on different
// threads do not meet; libavformat needs no global set-up in this version.

#include "Encbridge.h"

#include <memory>
#include <string>
#include <vector>

#include "ThumbnailDecoder.h"

namespace {

struct ThreadFile {
    std::unique_ptr<encbridge::ThumbnailDecoder> decoder;
};

ThreadFile& threadFile() {
    thread_local ThreadFile file;
    return file;
}

// Works on a decoder of its own, so the file this thread opened with MPEG_FileOpen stays as it
// was.
int32_t writeAt(const char* file, const std::vector<int64_t>& times) {
    if (!file || times.empty()) return -1;
    encbridge::ThumbnailDecoder decoder;
    if (!decoder.Open(file)) return -1;
    const int written = decoder.WritePictures(times, encbridge::ThumbnailBase(file));
    // Zero pictures count as failure too, so callers see either a positive number or -1.
    return written > 0 ? written : -1;
}

}  // namespace

extern "C" {

int32_t MPEG_InitVideoDecoder(void) {
    return 0;
}

int32_t MPEG_FileOpen(const char* file) {
    auto& t = threadFile();
    // The old file goes first: after a failed open nothing is open and the frame count answers 0.
    t.decoder.reset();
    if (!file) return 0;
    auto decoder = std::make_unique<encbridge::ThumbnailDecoder>();
    if (!decoder->Open(file)) return 0;
    t.decoder = std::move(decoder);
    return 1;
}

int32_t MPEG_GetVideoAttrTotalFrame(void) {
    auto& t = threadFile();
    if (!t.decoder) return 0;
    const int64_t frames = t.decoder->TotalFrames();
    return frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
}

int32_t MPEG_Get_Ipicture(const char* file, int32_t startMs, int32_t totalMs, int32_t intervalMs) {
    if (intervalMs <= 0 || startMs < 0 || totalMs <= startMs) return -1;
    std::vector<int64_t> times;
    // The 64-bit counter cannot overflow when it steps past a totalMs near INT32_MAX. Start 0,
    // total 10000 and interval 3000 give 0, 3000, 6000 and 9000.
    for (int64_t t = startMs; t < totalMs; t += intervalMs)
        times.push_back(t);
    return writeAt(file, times);
}

int32_t MPEG_Get_Ipicture2(const char* file, int32_t startMs, int32_t totalMs, int32_t count) {
    if (count <= 0 || startMs < 0 || totalMs <= startMs) return -1;
    std::vector<int64_t> times;
    const int64_t span = static_cast<int64_t>(totalMs) - startMs;
    // Multiplying before dividing keeps the rounding from adding up, and 64 bits hold the product.
    // Start 1000, total 11000 and count 4 give 1000, 3500, 6000 and 8500; the end itself is not
    // reached.
    for (int32_t i = 0; i < count; ++i)
        times.push_back(startMs + span * i / count);
    return writeAt(file, times);
}

int32_t MPEG_FileClose(void) {
    threadFile().decoder.reset();
    return 0;
}

int32_t MPEG_FinalizeVideoDecoder(void) {
    threadFile().decoder.reset();
    return 0;
}
}
