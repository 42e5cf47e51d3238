#include "inputFiles.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "fail.h"

namespace encodeDriver {

FILE* openInput(const std::string& path) {
    if (path == "-") return stdin;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot open " + path + ": " + std::strerror(errno));
    return f;
}

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace encodeDriver
