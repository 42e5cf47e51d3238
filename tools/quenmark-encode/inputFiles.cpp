/*
 * Wraps the system calls that open inputs and examine paths before a run. openInput ends the
 * process on failure, while the other functions report through their results. The checks on paths
 * create and change nothing.
 */
#include "inputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "fail.h"

namespace encodeDriver {

FILE* openInput(const std::string& path) {
    if (path == "-") return stdin;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat s;
    // fopen can open a folder for reading; only later reads would fail.
    if (::fstat(::fileno(f), &s) == 0 && S_ISDIR(s.st_mode)) {
        std::fclose(f);
        fail(path + " is a folder, not a file");
    }
    return f;
}

uint64_t knownSize(FILE* f) {
    struct stat s;
    if (::fstat(::fileno(f), &s) != 0 || !S_ISREG(s.st_mode)) return UINT64_MAX;
    return static_cast<uint64_t>(s.st_size);
}

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

std::string whyNotWritable(const std::string& path) {
    struct stat s;
    if (::stat(path.c_str(), &s) == 0) {
        if (S_ISDIR(s.st_mode)) return "it is a folder";
        return ::access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    }
    // ENOENT alone means that the file may yet be created; then its folder decides.
    if (errno != ENOENT) return std::strerror(errno);
    const size_t slash = path.rfind('/');
    // out.mpg gives ".", /out.mpg gives "/" and a/out.mpg gives "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

FileIdentity identify(const std::string& path) {
    FileIdentity id;
    struct stat s;
    // An identity left with exists false equals nothing, not even another such one.
    if (path.empty() || path == "-" || ::stat(path.c_str(), &s) != 0) return id;
    id.exists = true;
    id.device = s.st_dev;
    id.inode = s.st_ino;
    return id;
}

}  // namespace encodeDriver
