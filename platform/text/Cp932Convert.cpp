/*
 * Converts whole strings between CP932 and UTF-8 through one iconv loop that gives all of the text
 * or nothing.
 */
#include <iconv.h>

#include <cerrno>

#include "text/Cp932.h"

namespace platform {
namespace {

std::optional<std::string> convert(std::string_view text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char chunk[1024];
    bool ok = true;
    while (inLeft > 0) {
        char* dst = chunk;
        size_t dstLeft = sizeof chunk;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(chunk, dst - chunk);
        // E2BIG only means that chunk is full: its bytes are already appended, and the next turn
        // goes on from where iconv left in and inLeft.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;  // invalid or incomplete input, or no counterpart
            break;
        }
        // A positive result counts characters converted in a way that cannot be reversed, so the
        // text would come out altered.
        if (rc != static_cast<size_t>(-1) && rc > 0) {
            ok = false;  // iconv substituted characters it could not map
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view text) {
    return convert(text, "UTF-8", "CP932");
}

std::optional<std::string> utf8ToCp932(std::string_view text) {
    return convert(text, "CP932", "UTF-8");
}

}  // namespace platform
