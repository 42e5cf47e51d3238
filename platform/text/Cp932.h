#pragma once
// Text in code page 932 (Shift-JIS with the vendor extensions), the encoding the system's names and
// messages are stored in. Byte strings here are CP932 bytes; only the conversions touch UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The first byte of a two-byte character: 0x81-0x9F and 0xE0-0xFC.
constexpr bool isCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The length of the longest prefix of `text` of at most `maxBytes` bytes that ends on a character
// boundary, so a cut never keeps half of a two-byte character. A lead byte that ends `text` counts
// as a character of its own.
size_t cp932PrefixLength(std::string_view text, size_t maxBytes);

// Copies `text` into `buffer` of `size` bytes as a NUL-terminated string: at most size - 1 bytes,
// cut on a character boundary. Returns the bytes copied before the NUL; nothing is written when
// `size` is 0.
size_t cp932CopyCut(char* buffer, size_t size, std::string_view text);

// ASCII letters upper-cased, every other byte kept; the second byte of a two-byte character is
// never taken for a letter (0x8341 and 0x8361 are two different characters).
std::string cp932AsciiUpper(std::string_view text);

// Conversions through iconv's "CP932" (its "SHIFT_JIS" lacks the vendor extensions and maps 0x5C
// to the yen sign). nullopt when `text` is not valid in its encoding or has no counterpart.
std::optional<std::string> cp932ToUtf8(std::string_view text);
std::optional<std::string> utf8ToCp932(std::string_view text);

}  // namespace platform
