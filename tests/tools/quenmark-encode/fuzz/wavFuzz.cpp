// Fuzz target of the WAV (and raw PCM) audio reader, with the file's size known (a file) and not
// (a pipe): any bytes end in samples, an end or an InputError, never a crash or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "messages.h"
#include "readerTestSupport.h"

namespace {

void readAll(const std::string& bytes, bool sizeKnown) {
    MemoryFile m(bytes);
    FILE* f = m.get();
    std::vector<uint8_t> head(12);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    try {
        uint64_t limit = UINT64_MAX;
        if (head.size() == 12 && !std::memcmp(head.data(), "RIFF", 4)) {
            limit =
                encodeDriver::readWavHeader(f, head.data(), sizeKnown ? bytes.size() : UINT64_MAX).dataBytes;
            head.clear();
        }
        encodeDriver::FileAudio audio(f, "fuzz", false, limit, std::move(head));
        std::vector<uint8_t> block(1152 * 4);
        for (int k = 0; k < 256 && audio.read(block) > 0; ++k) {
        }
    } catch (const encodeDriver::InputError&) {
    }
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        encodeDriver::setWarningSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readAll(bytes, true);
    readAll(bytes, false);
    return 0;
}
