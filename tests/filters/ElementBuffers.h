#pragma once
// Buffers of known bytes for the filter elements' tests, and the bytes of a buffer that came out.

#include <gst/gst.h>

#include <cstdint>
#include <vector>

namespace testsupport {

inline GstBuffer* bufferOf(const std::vector<uint8_t>& bytes) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    return buffer;
}

inline std::vector<uint8_t> bytesOf(GstBuffer* buffer) {
    std::vector<uint8_t> b(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, b.data(), b.size());
    return b;
}

}  // namespace testsupport
