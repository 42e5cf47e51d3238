#pragma once
// Class ids, interface ids and media-type ids: 128-bit values written in the registry form, {8-4-4-4-12} hex
// digits.

#include <cstdint>
#include <string>
#include <string_view>

namespace media {

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};

using REFIID = const GUID&;
using REFCLSID = const GUID&;

inline constexpr GUID GUID_NULL{};

namespace detail {
constexpr uint32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    throw "not a hex digit";  // a compile-time error in a constant expression
}
constexpr uint32_t hexField(std::string_view s, size_t at, size_t digits) {
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i)
        v = v * 16 + hexDigit(s[at + i]);
    return v;
}
}  // namespace detail

// "C316A721-2CED-11D4-933D-0040265A156B", with or without braces; evaluated at compile time in tables.
constexpr GUID MakeGuid(std::string_view s) {
    if (!s.empty() && s.front() == '{') s = s.substr(1, s.size() - 2);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "malformed GUID";
    GUID g;
    g.Data1 = detail::hexField(s, 0, 8);
    g.Data2 = static_cast<uint16_t>(detail::hexField(s, 9, 4));
    g.Data3 = static_cast<uint16_t>(detail::hexField(s, 14, 4));
    g.Data4[0] = static_cast<uint8_t>(detail::hexField(s, 19, 2));
    g.Data4[1] = static_cast<uint8_t>(detail::hexField(s, 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(detail::hexField(s, 24 + 2 * i, 2));
    return g;
}

// The media subtype of a four-character code (its GUID carries the code in Data1).
constexpr GUID FourCCGuid(uint32_t fourcc) {
    GUID g = MakeGuid("00000000-0000-0010-8000-00AA00389B71");
    g.Data1 = fourcc;
    return g;
}

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// "{C316A721-2CED-11D4-933D-0040265A156B}"
std::string ToString(const GUID& g);

}  // namespace media
