/*
 * Turns a mutex name into the path of its lock file. The prefix picks the machine-wide or the
 * per-user folder, the folder is created and checked, and the rest of the name is encoded into one
 * file name. Equal names in the same scope thus lead separate processes to the same file.
 */
#include "mutex/MutexFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "winerror/WinError.h"

namespace platform::mutex {
namespace {

constexpr std::string_view globalPrefix = "Global\\";
constexpr std::string_view localPrefix = "Local\\";
constexpr size_t maxEncoded = 160;

bool safe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

uint64_t fnv1a(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The user's own folder: made for the user alone, and refused when someone else could write it.
int32_t ownFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ERROR_PATH_NOT_FOUND;
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place is refused. Mode 0755
    // passes; 0775 fails on the group's write bit.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 022))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// The machine-wide folder: every user may add files, none may remove another's (sticky).
int32_t sharedFolder(const std::string& dir) {
    // mkdir's mode is cut by the umask, so the creator sets the full bits afterwards.
    if (mkdir(dir.c_str(), 0777) == 0) chmod(dir.c_str(), 01777);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    if ((st.st_mode & 01777) != 01777 && st.st_uid != getuid()) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

}  // namespace

std::string lockFolder(bool global) {
    if (global) {
        struct stat st {};
        return stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) ? "/run/lock/pellix" : "/tmp/pellix-global";
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? std::string(runtime) + "/pellix"
                                        : "/tmp/pellix-" + std::to_string(getuid());
}

std::string fileName(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "m.";
    for (unsigned char c : name) {
        // Dots and slashes are encoded too: "a/b" becomes "m.a%2Fb.lock".
        if (safe(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > maxEncoded) {
        // Long names keep a readable start and are told apart by a hash of the whole name.
        std::string h;
        for (uint64_t v = fnv1a(name), i = 0; i < 16; ++i, v >>= 4)
            h += hex[v & 15];
        // 143 characters, "~" and 16 hash digits make exactly 160 before ".lock". A "~" in a name
        // is encoded as %7E, so a shortened name cannot equal an unshortened one.
        out = out.substr(0, maxEncoded - 17) + "~" + h;
    }
    return out + ".lock";
}

// Strips one prefix at most: "Global\Local\x" is machine-wide with the name "Local\x". `path` is
// set on success only, `global` in any case.
int32_t lockFile(std::string_view name, std::string& path, bool& global) {
    global = name.substr(0, globalPrefix.size()) == globalPrefix;
    if (global)
        name.remove_prefix(globalPrefix.size());
    else if (name.substr(0, localPrefix.size()) == localPrefix)
        name.remove_prefix(localPrefix.size());
    if (name.empty()) return ERROR_INVALID_NAME;
    const std::string dir = lockFolder(global);
    if (const int32_t rc = global ? sharedFolder(dir) : ownFolder(dir); rc != ERROR_SUCCESS) return rc;
    path = dir + "/" + fileName(name);
    return ERROR_SUCCESS;
}

}  // namespace platform::mutex
