#include "platform/TempRegistry.h"

#include <cstdlib>
#include <filesystem>

namespace platform {

TempRegistry::TempRegistry() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellix-reg-XXXXXX";
    if (mkdtemp(pattern.data())) dir_ = pattern;
    std::filesystem::permissions(dir_,
                                 std::filesystem::perms(0755));  // readable by a dropped-privilege child
    if (const char* v = std::getenv("PELLIX_USER_DIR")) hadUser_ = true, savedUser_ = v;
    if (const char* v = std::getenv("PELLIX_MACHINE_DIR")) hadMachine_ = true, savedMachine_ = v;
    setenv("PELLIX_USER_DIR", userDir().c_str(), 1);
    setenv("PELLIX_MACHINE_DIR", machineDir().c_str(), 1);
}

TempRegistry::~TempRegistry() {
    hadUser_ ? setenv("PELLIX_USER_DIR", savedUser_.c_str(), 1) : unsetenv("PELLIX_USER_DIR");
    hadMachine_ ? setenv("PELLIX_MACHINE_DIR", savedMachine_.c_str(), 1) : unsetenv("PELLIX_MACHINE_DIR");
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace platform
