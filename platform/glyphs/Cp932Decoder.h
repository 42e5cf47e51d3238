#pragma once
// One Shift-JIS character code to its Unicode code point, through iconv "CP932" (not "SHIFT_JIS",
// which refuses the vendor rows such as circled digits). Used only by the glyph source; not
// thread-safe, its owner locks.

#include <iconv.h>

#include <cstdint>
#include <optional>

namespace platform::glyphs_internal {

class Cp932Decoder {
  public:
    Cp932Decoder();
    ~Cp932Decoder();
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;

    bool available() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // code: a single byte, or lead byte * 256 + trail byte. Null for a code CP932 does not define.
    std::optional<char32_t> decode(uint16_t code);

  private:
    iconv_t cd_;
};

}  // namespace platform::glyphs_internal
