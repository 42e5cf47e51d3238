/*
 * Picks a per-user folder path from the environment, creates the folder if missing, and accepts it
 * only when it is a real directory of the effective user with no access for others. The outcome is
 * worked out once per process and kept; a refused folder becomes an empty path.
 */
#include "runtime/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::string runtimeFolderPath() {
    // Taken as is, even when relative; set but empty counts as unset.
    if (const char* own = std::getenv("PELLIX_RUNTIME_DIR"); own && *own) return own;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/pellix";
    return "/tmp/pellix-" + std::to_string(getuid());
}

RuntimeFolderCheck prepareRuntimeFolder(const std::string& path) {
    if (path.empty()) return RuntimeFolderCheck::Unusable;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        // EEXIST means another process made it after the first lstat, so the second one examines
        // whatever is there now. A missing parent is not created and ends as Unusable.
        if (errno != ENOENT || (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ||
            lstat(path.c_str(), &st) != 0)
            return RuntimeFolderCheck::Unusable;
    }
    // lstat: a link is refused itself, whatever it points to (someone else may have planted it).
    if (S_ISLNK(st.st_mode)) return RuntimeFolderCheck::SymbolicLink;
    if (!S_ISDIR(st.st_mode)) return RuntimeFolderCheck::NotAFolder;
    if (st.st_uid != geteuid()) return RuntimeFolderCheck::ForeignOwner;
    // Any group or other bit refuses: 0750 & 077 is 050, while 0700 gives 0.
    if (st.st_mode & 077) return RuntimeFolderCheck::OpenToOthers;
    return RuntimeFolderCheck::Usable;
}

const char* describe(RuntimeFolderCheck check) {
    switch (check) {
        case RuntimeFolderCheck::Usable:
            return "usable";
        case RuntimeFolderCheck::Unusable:
            return "cannot be made or read";
        case RuntimeFolderCheck::SymbolicLink:
            return "is a symbolic link";
        case RuntimeFolderCheck::NotAFolder:
            return "is not a folder";
        case RuntimeFolderCheck::ForeignOwner:
            return "belongs to another user";
        case RuntimeFolderCheck::OpenToOthers:
            return "is open to other users";
    }
    return "?";
}

const std::string& runtimeFolder() {
    // Initialised once, even with concurrent first callers. Never deleted, so the reference stays
    // valid during exit.
    static const std::string* folder = [] {
        std::string path = runtimeFolderPath();
        RuntimeFolderCheck check = prepareRuntimeFolder(path);
        if (check == RuntimeFolderCheck::Usable) return new std::string(std::move(path));
        std::fprintf(
            stderr,
            "pellix: runtime folder %s %s; windows and registered messages stay within this process\n",
            path.c_str(), describe(check));
        return new std::string;
    }();
    return *folder;
}

}  // namespace platform
