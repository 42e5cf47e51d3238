/*
 * Makes a uniquely named folder and points both store variables into it. dir_ must be the first
 * member, since both paths are built from it; the variables are put back only after the destructor
 * body has removed the folder.
 */
#include "platform/TempRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace platform {

TempRegistry::TempRegistry()
    : dir_(made()),
      user_("PELLIX_USER_DIR", userDir().c_str()),
      machine_("PELLIX_MACHINE_DIR", machineDir().c_str()) {}

std::string TempRegistry::made() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellix-reg-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern is the real path from here on.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder from " + pattern);
    std::filesystem::permissions(pattern,
                                 std::filesystem::perms(0755));  // readable by a dropped-privilege child
    return pattern;
}

TempRegistry::~TempRegistry() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace platform
