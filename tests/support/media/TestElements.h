#pragma once
// Source elements of our own for the media tests (the tvstestelements plug-in).

#include <gst/gst.h>

#include <cstdint>

namespace testsupport {

gboolean RegisterTestVideoSource(GstPlugin* plugin);
gboolean RegisterTestByteSource(GstPlugin* plugin);

// The byte at position `at` of the test byte source's stream.
inline uint8_t TestStreamByte(uint64_t at) {
    return static_cast<uint8_t>((at ^ (at >> 8) ^ (at >> 16)) * 31u);
}

}  // namespace testsupport
