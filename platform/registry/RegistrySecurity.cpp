/*
 * Translates a key's access entries between their structured form and the text
 * IDENTIFIER:MASK,IDENTIFIER:MASK. Both directions go through the one table of trustees, so an
 * entry added there can be written and read alike. The text is checked strictly on the way in,
 * each mask by parseMask.
 */
#include "registry/RegistrySecurity.h"

#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

constexpr struct {
    RegistryTrustee trustee;
    std::string_view id;
} trustees[] = {
    {RegistryTrustee::Everyone, "S-1-1-0"},
    {RegistryTrustee::Users, "S-1-5-32-545"},
    {RegistryTrustee::Owner, "S-1-3-4"},
};

// Accepts 1 to 10 digits after the optional prefix, which cannot overflow 64 bits even in hex, so
// the range check sees the true value. "0x20019" and "131097" give the same mask; a bare "0x"
// fails at the 'x', and zero is refused. `mask` is written on success only.
bool parseMask(std::string_view text, REGSAM& mask) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) return false;
        value = value * base + digit;
    }
    if (value == 0 || (value & ~uint64_t{KEY_ALL_ACCESS}) != 0) return false;
    mask = static_cast<REGSAM>(value);
    return true;
}

}  // namespace

const char* registryTrusteeId(RegistryTrustee trustee) {
    // data() can serve as a C string because each id views a whole literal.
    for (const auto& t : trustees)
        if (t.trustee == trustee) return t.id.data();
    return "";
}

std::string formatRegistryAccess(const std::vector<RegistryAccess>& allowed) {
    std::string out;
    for (const auto& entry : allowed) {
        if (!out.empty()) out += ',';
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%x", entry.mask);
        out += std::string(registryTrusteeId(entry.trustee)) + ":" + mask;
    }
    return out;
}

// On failure `allowed` still holds the entries before the bad one, so use it only after true.
// Empty text is a valid empty list, but a trailing comma leaves an empty entry, which fails for
// want of a colon.
bool parseRegistryAccess(std::string_view text, std::vector<RegistryAccess>& allowed, std::string& error) {
    allowed.clear();
    if (text.empty()) return true;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) {
            error = "an access entry is IDENTIFIER:MASK";
            return false;
        }
        RegistryAccess access;
        bool known = false;
        for (const auto& t : trustees)
            if (entry.substr(0, colon) == t.id) access.trustee = t.trustee, known = true;
        if (!known) {
            error = "unknown identifier \"" + std::string(entry.substr(0, colon)) +
                    "\" (S-1-1-0, S-1-5-32-545 and S-1-3-4 are known)";
            return false;
        }
        if (!parseMask(entry.substr(colon + 1), access.mask)) {
            error = "an access mask is a non-zero part of 0xf003f";
            return false;
        }
        allowed.push_back(access);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace platform
