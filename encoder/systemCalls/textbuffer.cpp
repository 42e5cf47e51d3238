/*
 * Formats text into fixed buffers through vsnprintf and repairs the cut when the text is too long.
 * The other two entry points end in formatText, so they share its rule for character boundaries.
 */
#include "systemCalls/textbuffer.h"

#include <cstdio>
#include <cstring>

namespace quenmark {

namespace {

// Drops a UTF-8 sequence left incomplete at the end of buffer[0..length).
size_t trimPartialCharacter(char* buffer, size_t length) {
    size_t start = length;
    // Steps back over at most three continuation bytes (10xxxxxx), the most a four-byte character
    // has.
    while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80 && length - start < 3)
        --start;
    if (start == 0) return length;
    unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t have = length - (start - 1);
    // If the buffer ends in E2 82, the lead asks for 3 bytes and only 2 are there, so both are
    // dropped.
    if (lead >= 0xC0 && have < need) {
        length = start - 1;
        buffer[length] = '\0';
    }
    return length;
}

}  // namespace

size_t formatText(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text would need, so n >= size means it was cut to
    // size - 1.
    if (static_cast<size_t>(n) < size) return static_cast<size_t>(n);
    return trimPartialCharacter(buffer, size - 1);
}

size_t formatTextf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = formatText(buffer, size, format, args);
    va_end(args);
    return n;
}

size_t copyText(char* buffer, size_t size, const char* text) {
    return formatTextf(buffer, size, "%s", text ? text : "");
}

}  // namespace quenmark
