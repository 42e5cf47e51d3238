#include "AudioFile.h"

#include <algorithm>
#include <cstring>

#include "fail.h"

namespace encodeDriver {

size_t FileAudio::read(std::vector<uint8_t>& block) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), left_));
    size_t got = std::min(want, prefix_.size());
    std::memcpy(block.data(), prefix_.data(), got);
    prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(got));
    got += std::fread(block.data() + got, 1, want - got, file_);
    // Whole sample pairs only; a split pair waits for the next read.
    const size_t odd = got % 4;
    prefix_.insert(prefix_.begin(), block.begin() + static_cast<std::ptrdiff_t>(got - odd),
                   block.begin() + static_cast<std::ptrdiff_t>(got));
    got -= odd;
    left_ -= got;
    return got;
}

uint64_t readWavHeader(FILE* f, const uint8_t* riff, unsigned& rate) {
    auto u32 = [](const uint8_t* p) {
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    };
    if (std::memcmp(riff + 8, "WAVE", 4)) fail("wav: a RIFF file but not WAVE");
    bool haveFormat = false;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) fail("wav: no data chunk");
        const uint32_t size = u32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            std::vector<uint8_t> fmt(size + (size & 1));
            if (size < 16 || std::fread(fmt.data(), 1, fmt.size(), f) != fmt.size())
                fail("wav: short fmt chunk");
            const unsigned tag = fmt[0] | fmt[1] << 8, channels = fmt[2] | fmt[3] << 8,
                           bits = fmt[14] | fmt[15] << 8;
            const bool pcm = tag == 1 || (tag == 0xFFFE && size >= 40 && fmt[24] == 1);
            if (!pcm || channels != 2 || bits != 16)
                fail("wav: only 16-bit stereo PCM can be encoded (convert with -ac 2 -c:a pcm_s16le)");
            rate = u32(fmt.data() + 4);
            haveFormat = true;
        } else if (!std::memcmp(chunk, "data", 4)) {
            if (!haveFormat) fail("wav: data before fmt chunk");
            // Streamed WAV files (standard input) carry a placeholder length.
            return size == 0 || size == 0xFFFFFFFFu ? UINT64_MAX : size;
        } else {
            for (uint32_t i = 0; i < size + (size & 1); ++i)
                if (std::fgetc(f) == EOF) fail("wav: truncated chunk");
        }
    }
}

}  // namespace encodeDriver
