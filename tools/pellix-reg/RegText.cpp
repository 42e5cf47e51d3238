/*
 * Converts registry keys, values and security entries to single lines of text and parses such
 * lines back. A key line has its escapes decoded first and then passes the same root and name
 * checks as a key typed on the command line; a value line is split into its quoted name and its
 * data, which is read according to the type before the colon. The parsers return false with a
 * reason in `error` and leave line numbers to the caller. Their outputs may be half filled by
 * then, so they count only after true. No state is kept between calls.
 */
#include "RegText.h"

#include <cstdint>

namespace pellixreg {

using namespace platform;

namespace {

// Lower case is used for string escapes and hex data, upper case for the %HH of key lines. Reading
// takes both cases, as hexValue does.
constexpr char hexDigits[] = "0123456789abcdef";
constexpr char upperHexDigits[] = "0123456789ABCDEF";

// Gives -1 for a character that is no hex digit, so callers have to test the sign before they
// combine digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Names are compared exactly, so "hkcu" is refused. `root` is left alone on false.
bool parseRoot(std::string_view name, HKEY& root) {
    if (name == "HKEY_CURRENT_USER" || name == "HKCU") {
        root = HKEY_CURRENT_USER;
        return true;
    }
    if (name == "HKEY_LOCAL_MACHINE" || name == "HKLM") {
        root = HKEY_LOCAL_MACHINE;
        return true;
    }
    return false;
}

bool splitRoot(std::string_view text, KeyPath& key, std::string& error) {
    const size_t slash = text.find('\\');
    // Without a backslash `slash` is npos and substr takes the whole text, so "HKCU" alone names
    // the root itself.
    if (!parseRoot(text.substr(0, slash), key.root)) {
        error = "the key must begin with HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE";
        return false;
    }
    key.path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
    // Refuses "HKCU\" here, because the loop below lets an empty path pass as the root itself.
    if (slash != std::string_view::npos && key.path.empty()) {
        error = "a key name is empty";
        return false;
    }
    size_t start = 0;
    // Runs one step past the last byte so that the last name is checked like those before it. The
    // size test in the NUL check keeps that extra step from reading the string's terminator as a
    // NUL byte of the name.
    for (size_t i = 0; i <= key.path.size(); ++i) {
        if (i < key.path.size() && key.path[i] == '\0') {
            error = "a key name cannot hold a NUL byte";
            return false;
        }
        if (i == key.path.size() || key.path[i] == '\\') {
            // Nothing lies between two separators: in "Software\\X" the first backslash, at 8,
            // sets start to 9, and the second is found at 9. A backslash at the end is caught the
            // same way on the extra step.
            if (!key.path.empty() && i == start) {
                error = "a key name is empty";
                return false;
            }
            // The limit counts bytes, not characters, so a name in a multi-byte encoding reaches
            // it with fewer characters.
            if (i - start > 255) {
                error = "a key name is longer than 255 bytes";
                return false;
            }
            start = i + 1;
        }
    }
    return true;
}

// Parses a quoted string at the start of `text`; `used` is its length with both quotes.
bool parseQuoted(std::string_view text, std::string& bytes, size_t& used, std::string& error) {
    if (text.empty() || text[0] != '"') {
        error = "a quoted string was expected";
        return false;
    }
    bytes.clear();
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // For `"ab"=x` the closing quote is at 3 and `used` becomes 4, the index at which
            // parseValueLine expects the equals sign.
            used = i + 1;
            return true;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        // A backslash as the last byte has nothing to escape; leaving the loop reports the string
        // as not closed.
        if (i + 1 >= text.size()) break;
        const char e = text[++i];
        if (e == '\\' || e == '"') {
            bytes += e;
        } else if (e == 'x' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // Exactly two digits are taken: \x91 gives 9 * 16 + 1 = 145, and in \x414 the last 4
            // is an ordinary character.
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            error = "unknown escape in a quoted string (\\\\, \\\" and \\xHH are the escapes)";
            return false;
        }
    }
    error = "a quoted string is not closed";
    return false;
}

bool parseHex(std::string_view text, std::string& bytes, std::string& error) {
    // The even length is what lets the loop read text[i + 1] without a check. Empty text passes
    // and gives empty data.
    if (text.size() % 2 != 0) {
        error = "hexadecimal data needs two digits a byte";
        return false;
    }
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            error = "hexadecimal data has a character that is no hex digit";
            return false;
        }
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Reads decimal, or hex after 0x, up to and including `limit`. `value` holds a partial result
// after false.
bool parseNumber(std::string_view text, uint64_t limit, uint64_t& value) {
    int base = 10;
    // "0x" alone is too short for the prefix, stays decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        const int digit = hexValue(c);
        // hexValue also knows a to f, which the base test refuses in a decimal number.
        if (digit < 0 || digit >= base) return false;
        value = value * base + digit;
        // Testing after each digit keeps the next multiplication small: with the limit 0xFFFFFFFF
        // used here, 64 bits cannot wrap. 4294967296 fails at its last digit.
        if (value > limit) return false;
    }
    return true;
}

std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        }
    }
    return out + "\"";
}

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        out += hexDigits[c >> 4];
        out += hexDigits[c & 15];
    }
    return out;
}

}  // namespace

const char* rootName(HKEY root) {
    // parseRoot yields just two roots, so whatever is not HKEY_CURRENT_USER gets the other name. A
    // third root would have to be added here as well.
    return root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

bool parseKeyArgument(std::string_view text, KeyPath& key, std::string& error) {
    // No %HH decoding here, unlike in parseKeyLine: a typed "%41" stays three characters of the
    // name.
    return splitRoot(text, key, error);
}

std::string keyText(const KeyPath& key) {
    // A root is written without a trailing backslash, which splitRoot would refuse.
    return key.path.empty() ? rootName(key.root) : std::string(rootName(key.root)) + "\\" + key.path;
}

std::string formatKeyLine(const KeyPath& key) {
    std::string out = "[";
    for (unsigned char c : keyText(key)) {
        // The percent sign is escaped as well, or decoding would be ambiguous: a key named "a%41"
        // is written a%2541 and reads back unchanged.
        if (c < 0x20 || c >= 0x7F || c == '%' || c == '[' || c == ']') {
            out += '%';
            out += upperHexDigits[c >> 4];
            out += upperHexDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "]";
}

bool parseKeyLine(std::string_view text, KeyPath& key, std::string& error) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        error = "a key line is [path]";
        return false;
    }
    text = text.substr(1, text.size() - 2);
    std::string path;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the brackets, so a path ending in "%4" is refused.
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
                error = "a % in a key path is followed by two hex digits";
                return false;
            }
            path += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c < 0x20 || c >= 0x7F || c == '[' || c == ']') {
            error = "a key path byte that must be written %HH";
            return false;
        } else {
            path += static_cast<char>(c);
        }
    }
    // The split comes after decoding, so a %5C acts as a separator between names and a %00 is
    // caught by the NUL check.
    return splitRoot(path, key, error);
}

std::string formatData(DWORD type, std::string_view data) {
    switch (type) {
        case REG_SZ:
            return "sz:" + quoted(data);
        case REG_EXPAND_SZ:
            return "expand_sz:" + quoted(data);
        case REG_MULTI_SZ:
            return "multi_sz:" + quoted(data);
        case REG_BINARY:
            return "binary:" + hex(data);
        case REG_DWORD:
            if (data.size() == 4) {
                const auto* b = reinterpret_cast<const unsigned char*>(data.data());
                // The lowest byte comes first: 0d 00 00 00 prints as 13. Each byte is widened to
                // unsigned 32 bits before its shift, since 0x80 or more shifted by 24 would not
                // fit a signed int.
                return "dword:" + std::to_string(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                                 uint32_t{b[3]} << 24);
            }
            break;
        default:
            break;
    }
    // Types without a name of their own keep their number and raw bytes, so nothing of the value
    // is lost.
    return "hex(" + std::to_string(type) + "):" + hex(data);
}

std::string formatValueLine(const Value& value) {
    return quoted(value.name) + "=" + formatData(value.type, value.data);
}

bool parseData(std::string_view text, DWORD& type, std::string& data, std::string& error) {
    // Only the first colon divides type from data, so sz:"a:b" keeps the second one in its string.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = "a value is type:data";
        return false;
    }
    const std::string_view name = text.substr(0, colon), rest = text.substr(colon + 1);
    // Shared by the three string types. The bytes are stored just as written, with no NUL added,
    // and the closing quote must be the last character.
    auto quotedData = [&](DWORD t) {
        type = t;
        size_t used = 0;
        if (!parseQuoted(rest, data, used, error)) return false;
        if (used != rest.size()) {
            error = "text after the closing quote";
            return false;
        }
        return true;
    };
    if (name == "sz") return quotedData(REG_SZ);
    if (name == "expand_sz") return quotedData(REG_EXPAND_SZ);
    if (name == "multi_sz") return quotedData(REG_MULTI_SZ);
    if (name == "binary") {
        type = REG_BINARY;
        return parseHex(rest, data, error);
    }
    if (name == "dword") {
        uint64_t v = 0;
        if (!parseNumber(rest, 0xFFFFFFFF, v)) {
            error = "a dword is a number from 0 to 4294967295";
            return false;
        }
        type = REG_DWORD;
        // Stored lowest byte first whatever the machine's own order: 300 becomes 2c 01 00 00.
        data.assign({static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)});
        return true;
    }
    // More than five characters means at least one between the parentheses. For "hex(7)" the
    // length is 6, and substr(4, 1) gives "7".
    if (name.size() > 5 && name.substr(0, 4) == "hex(" && name.back() == ')') {
        uint64_t t = 0;
        if (!parseNumber(name.substr(4, name.size() - 5), 0xFFFFFFFF, t) || t == REG_DWORD) {
            error = "hex(N) takes a type number other than 4";
            return false;
        }
        type = static_cast<DWORD>(t);
        return parseHex(rest, data, error);
    }
    error = "unknown type (dword, sz, expand_sz, multi_sz, binary or hex(N))";
    return false;
}

bool parseValueLine(std::string_view text, Value& value, std::string& error) {
    size_t used = 0;
    if (!parseQuoted(text, value.name, used, error)) return false;
    // applyImport passes the name on as a C string, which a NUL would cut short. Data may hold
    // NULs, as it travels with its length.
    if (value.name.find('\0') != std::string::npos) {
        error = "a value name cannot hold a NUL byte";
        return false;
    }
    // The length is tested first, because a line may end right at the closing quote. No blanks are
    // accepted around the equals sign.
    if (used >= text.size() || text[used] != '=') {
        error = "a value line is \"name\"=type:data";
        return false;
    }
    return parseData(text.substr(used + 1), value.type, value.data, error);
}

namespace {
constexpr std::string_view securityPrefix = "security=";
}

std::string formatSecurityLine(const std::vector<RegistryAccess>& allowed) {
    return std::string(securityPrefix) + formatRegistryAccess(allowed);
}

bool isSecurityLine(std::string_view text) {
    // A text shorter than the prefix gives a shorter piece, which compares unequal, so no length
    // check is needed.
    return text.substr(0, securityPrefix.size()) == securityPrefix;
}

bool parseSecurityLine(std::string_view text, std::vector<RegistryAccess>& allowed, std::string& error) {
    if (!isSecurityLine(text)) {
        error = "a security line is security=IDENTIFIER:MASK,...";
        return false;
    }
    return parseRegistryAccess(text.substr(securityPrefix.size()), allowed, error);
}

std::string errorText(LONG error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return "not found";
        case ERROR_ACCESS_DENIED:
            return "access denied (the store may not be written, or the key has subkeys)";
        case ERROR_INVALID_PARAMETER:
            return "invalid argument";
        case ERROR_BAD_PATHNAME:
            return "bad key path";
        case ERROR_BUSY:
            return "the store is busy: another process kept writing";
        case ERROR_BADDB:
            return "the store is damaged";
        case ERROR_REGISTRY_IO_FAILED:
            return "the store cannot be read or written";
        case ERROR_DISK_FULL:
            return "the disk is full";
        case ERROR_KEY_DELETED:
            return "the key was deleted meanwhile";
        default:
            // A code without its own wording is shown by number, so an unexpected failure can
            // still be told from others.
            return "error " + std::to_string(error);
    }
}

}  // namespace pellixreg
