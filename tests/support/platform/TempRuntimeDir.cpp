/*
 * Makes the folder before the variable names it, and sets mode 0700 on an existing folder too; the
 * folder itself stays afterwards.
 */
#include "platform/TempRuntimeDir.h"

#include <filesystem>

namespace platform {

TempRuntimeDir::TempRuntimeDir(std::string dir)
    : dir_(made(std::move(dir))), variable_("XDG_RUNTIME_DIR", dir_.c_str()) {}

std::string TempRuntimeDir::made(std::string dir) {
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms(0700));
    return dir;
}

}  // namespace platform
