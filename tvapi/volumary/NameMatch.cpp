/*
 * Cuts both names to at most `length` bytes and compares them with ASCII case folded.
 */
#include "NameMatch.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/Cp932.h"

namespace volumary {

bool NameBeginsWith(const char* name, size_t nameSize, const char* prefix, uint32_t length) {
    if (!name || !prefix) return false;
    const std::string_view a(name, strnlen(name, std::min<size_t>(nameSize, length)));
    const std::string_view b(prefix, strnlen(prefix, length));
    // With length 5, "Line" against "Line In" is 4 bytes against 5, so no match; length 0 matches
    // any two non-null names.
    return a.size() == b.size() && platform::cp932AsciiUpper(a) == platform::cp932AsciiUpper(b);
}

}  // namespace volumary
