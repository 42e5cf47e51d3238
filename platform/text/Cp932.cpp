/*
 * Walks CP932 text from its start, since only that tells a lead byte from a trail byte of the same
 * value.
 */
#include "text/Cp932.h"

#include <cstring>

namespace platform {

size_t cp932PrefixLength(std::string_view text, size_t maxBytes) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t width =
            isCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        // For the bytes 0x41 0x83 0x41 and maxBytes 2, i stops at 1: the two-byte character would
        // end at 3.
        if (i + width > maxBytes) break;
        i += width;
    }
    return i;
}

size_t cp932CopyCut(char* buffer, size_t size, std::string_view text) {
    if (size == 0) return 0;
    // One byte of the buffer is kept back for the NUL.
    const size_t n = cp932PrefixLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

std::string cp932AsciiUpper(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (isCp932LeadByte(byte)) {
            ++i;  // its trail byte may look like a letter
        } else if (byte >= 'a' && byte <= 'z') {
            out[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace platform
