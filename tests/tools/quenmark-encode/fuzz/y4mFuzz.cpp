// Fuzz target of the y4m (and raw) video reader: any bytes end in frames, an end or an
// InputError, never a crash, a hang or a read outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VideoFile.h"
#include "messages.h"
#include "readerTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        encodeDriver::setWarningSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    MemoryFile m(std::string(reinterpret_cast<const char*>(data), size));
    try {
        encodeDriver::VideoFile video(m.get(), "fuzz", true);
        if (!video.isY4m()) video.setRawLayout(16 * 16 * 3 / 2, encodeDriver::fourccCode("I420"));
        std::vector<uint8_t> frame;
        for (int k = 0; k < 64 && video.next(frame); ++k) {
        }
    } catch (const encodeDriver::InputError&) {
    }
    return 0;
}
