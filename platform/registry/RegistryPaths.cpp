/*
 * Works out the database file of a root from the environment and the home folder, without creating
 * or opening anything. storeFile tries one candidate after another through the helpers above it
 * and appends the file name to the first that is usable.
 */
#include "registry/RegistryPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::registry {
namespace {

constexpr const char* sharedMachineDir = "/var/lib/pellix";

// Gives an empty string for a relative path too, so "data" counts as unset and the next candidate
// is tried.
std::string envDir(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeDir() {
    if (auto home = envDir("HOME"); !home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
    return "/";
}

std::string xdgDir(const char* variable, const char* fallbackBelowHome) {
    if (auto dir = envDir(variable); !dir.empty()) return dir;
    return homeDir() + fallbackBelowHome;
}

std::string machineDir() {
    if (auto dir = envDir("PELLIX_MACHINE_DIR"); !dir.empty()) return dir;
    // Both rights are needed to create files in a folder, and SQLite puts its -wal and -shm files
    // beside the database.
    if (access(sharedMachineDir, W_OK | X_OK) == 0) return sharedMachineDir;
    std::string own = xdgDir("XDG_DATA_HOME", "/.local/share") + "/pellix";
    static std::once_flag told;
    std::call_once(told, [&] {
        std::fprintf(stderr,
                     "[registry] %s is missing or not writable: HKEY_LOCAL_MACHINE is the single-user store "
                     "%s/machine.db\n",
                     sharedMachineDir, own.c_str());
    });
    return own;
}

}  // namespace

const char* rootName(Root root) {
    return root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string storeFile(Root root) {
    if (root == Root::LocalMachine) return machineDir() + "/machine.db";
    if (auto dir = envDir("PELLIX_USER_DIR"); !dir.empty()) return dir + "/user.db";
    return xdgDir("XDG_CONFIG_HOME", "/.config") + "/pellix/user.db";
}

}  // namespace platform::registry
