#pragma once

#include <cstdint>
#include <string_view>

namespace encodeDriver {

// Reads a decimal number of digits only (no sign, no space), at most max; false otherwise.
inline bool parseDecimal(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

}  // namespace encodeDriver
