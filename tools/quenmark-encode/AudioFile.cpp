/*
 * Delivers sample bytes from a file whose first bytes may already have been consumed, and walks
 * the chunks of a WAVE header to find where the samples begin. readWavHeader leaves the file at
 * the first byte of the data chunk and returns the length found there, in the same unit as
 * FileAudio's limit. Both only read forward and never seek, so a pipe works as well as a file.
 */
#include "AudioFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "messages.h"

namespace encodeDriver {

FileAudio::FileAudio(FILE* f, std::string name, bool owned, uint64_t limit, std::vector<uint8_t> prefix)
    : file_(f), name_(std::move(name)), owned_(owned), left_(limit), prefix_(std::move(prefix)) {}

FileAudio::~FileAudio() {
    if (owned_) std::fclose(file_);
}

// Bytes in prefix_ go out before any from the file. With a block of 4096 bytes and left_ at 10,
// want and got are 10, the odd 2 bytes go back to prefix_ and 8 are returned. The next call finds
// only those 2, puts them back and returns 0, which callers take as the end.
size_t FileAudio::read(std::vector<uint8_t>& block) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), left_));
    size_t got = std::min(want, prefix_.size());
    std::memcpy(block.data(), prefix_.data(), got);
    prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(got));
    got += std::fread(block.data() + got, 1, want - got, file_);
    if (got < want && std::ferror(file_))
        throw InputError("cannot read " + name_ + ": " + std::strerror(errno ? errno : EIO));
    // Whole sample pairs only; a split pair waits for the next read.
    const size_t odd = got % 4;
    // Anything still in prefix_ follows these bytes in the stream, so they must go in at the
    // front. They stay counted in left_, which drops only by what is returned.
    prefix_.insert(prefix_.begin(), block.begin() + static_cast<std::ptrdiff_t>(got - odd),
                   block.begin() + static_cast<std::ptrdiff_t>(got));
    got -= odd;
    left_ -= got;
    return got;
}

namespace {

uint32_t u32(const uint8_t* p) {
    // The top byte is widened to unsigned first, because 0x80 or more shifted left by 24 does not
    // fit an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
unsigned u16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}

// Reads and drops n bytes; false at an early end of the file.
bool skip(FILE* f, uint64_t n) {
    uint8_t scratch[4096];
    while (n > 0) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(n, sizeof scratch));
        if (std::fread(scratch, 1, part, f) != part) return false;
        n -= part;
    }
    return true;
}

std::string chunkName(const uint8_t* id) {
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (id[i] >= 0x20 && id[i] < 0x7F) ? static_cast<char>(id[i]) : '?';
    return name;
}

}  // namespace

WavFormat readWavHeader(FILE* f, const uint8_t* riff, uint64_t fileBytes) {
    // The fmt chunk of WAVE_FORMAT_EXTENSIBLE is the longest one read: 40 bytes.
    constexpr size_t kFormatBytes = 40;
    if (std::memcmp(riff + 8, "WAVE", 4)) throw InputError("wav: a RIFF file but not WAVE");
    uint64_t at = 12;
    bool haveFormat = false;
    WavFormat format;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) throw InputError("wav: no data chunk");
        at += 8;
        const uint32_t size = u32(chunk + 4);
        // Chunks are padded to an even length, so a size of 17 takes up 18 bytes. The sum is 64
        // bits wide, or 0xFFFFFFFF + 1 would wrap to 0.
        const uint64_t padded = uint64_t{size} + (size & 1);
        if (!std::memcmp(chunk, "data", 4)) {
            if (!haveFormat) throw InputError("wav: data before fmt chunk");
            // Streamed WAV files (standard input) carry a placeholder length.
            if (size == 0 || size == 0xFFFFFFFFu) return format;
            // An overlong data chunk only draws a warning, as the samples present can still be
            // read; any other overlong chunk is an error. The min keeps the subtraction from
            // wrapping when at is already past the end.
            if (fileBytes != UINT64_MAX && at + size > fileBytes)
                warn("wav: the data chunk claims " + std::to_string(size) + " bytes, the file holds " +
                     std::to_string(fileBytes - std::min(at, fileBytes)) + ": reading to its end");
            format.dataBytes = size;
            return format;
        }
        if (fileBytes != UINT64_MAX && at + padded > fileBytes)
            throw InputError("wav: chunk \"" + chunkName(chunk) + "\" of " + std::to_string(size) +
                             " bytes runs past the end of the file");
        if (!std::memcmp(chunk, "fmt ", 4)) {
            if (size < 16) throw InputError("wav: short fmt chunk");
            uint8_t fmt[kFormatBytes] = {};
            const size_t keep = static_cast<size_t>(std::min<uint64_t>(size, kFormatBytes));
            if (std::fread(fmt, 1, keep, f) != keep || !skip(f, padded - keep))
                throw InputError("wav: short fmt chunk");
            const unsigned tag = u16(fmt), channels = u16(fmt + 2), bits = u16(fmt + 14);
            // With tag 0xFFFE the real format code is in the extension, at bytes 24 and 25, which
            // are present only if the chunk has all 40 bytes.
            const bool pcm = tag == 1 || (tag == 0xFFFE && size >= 40 && fmt[24] == 1 && fmt[25] == 0);
            if (!pcm || channels != 2 || bits != 16)
                throw InputError(
                    "wav: only 16-bit stereo PCM can be encoded (convert with -ac 2 -c:a pcm_s16le)");
            format.rate = u32(fmt + 4);
            haveFormat = true;
        } else if (!skip(f, padded)) {
            throw InputError("wav: truncated chunk \"" + chunkName(chunk) + "\"");
        }
        at += padded;
    }
}

}  // namespace encodeDriver
