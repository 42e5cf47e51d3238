/*
 * Finds and opens shared libraries with dlopen, passing its handle out as the HMODULE that the
 * symbol lookup and the release take back.
 */
#include "library/Library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

// Keeps the final slash so a file name can be appended directly: "/opt/a/x" gives "/opt/a/", and a
// bare "x" gives an empty string, which LoadLibrary skips.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string programFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? folderOf(std::string(buffer, size_t(n))) : std::string();
}

std::string platformFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LoadLibrary), &info) || !info.dli_fname) return {};
    return folderOf(info.dli_fname);
}

void* open(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

HMODULE LoadLibrary(const char* name) {
    if (!name || !*name) return nullptr;
    void* handle = nullptr;
    if (std::strchr(name, '/')) {
        handle = open(name);
    } else {
        for (const std::string& folder : {programFolder(), platformFolder()}) {
            // A file that exists but fails to load does not end the search; the next folder and
            // then the system path still get their turn.
            if (folder.empty() || access((folder + name).c_str(), F_OK) != 0) continue;
            if ((handle = open(folder + name))) break;
        }
        if (!handle) handle = open(name);
    }
    return static_cast<HMODULE>(handle);
}

void* GetProcAddress(HMODULE module, const char* symbol) {
    if (!module || !symbol) return nullptr;
    dlerror();
    return dlsym(module, symbol);
}

bool FreeLibrary(HMODULE module) {
    return module && dlclose(module) == 0;
}

}  // namespace platform
