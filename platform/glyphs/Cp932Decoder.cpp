/*
 * Converts one code per call through an iconv descriptor held for the object's life, and accepts
 * the result only if it is exactly one code point.
 */
#include "glyphs/Cp932Decoder.h"

namespace platform::glyphs_internal {

Cp932Decoder::Cp932Decoder() : cd_(iconv_open("UTF-32LE", "CP932")) {}

Cp932Decoder::~Cp932Decoder() {
    if (available()) iconv_close(cd_);
}

std::optional<char32_t> Cp932Decoder::decode(uint16_t code) {
    if (!available()) return std::nullopt;
    char in[2];
    size_t inLeft = 0;
    // 0x82A0 goes in as the bytes 82 A0 and comes out as U+3042; 0x41 goes in as one byte.
    if (code > 0xFF) in[inLeft++] = static_cast<char>(code >> 8);
    in[inLeft++] = static_cast<char>(code & 0xFF);
    // Room for two code points, so a code that expands to two is caught by the length test below.
    unsigned char out[8];
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a failed call may leave shift state behind
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        sizeof out - outLeft != 4)
        return std::nullopt;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
}

}  // namespace platform::glyphs_internal
