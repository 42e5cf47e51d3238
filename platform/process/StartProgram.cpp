#include "process/StartProgram.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
extern "C" {  // the C library's header leaves out its C linkage
#include <sys/pidfd.h>
}

#include <cerrno>
#include <memory>

#include "process/ChildReaper.h"

extern char** environ;

namespace platform {
namespace {

// Before anything runs: the path must name an executable regular file.
int checkProgram(const std::string& path) {
    if (path.empty()) return ENOENT;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EACCES;
    if (access(path.c_str(), X_OK) != 0) return errno;
    return 0;
}

int checkFolder(const std::string& folder) {
    if (folder.empty()) return 0;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The path as the caller's folder resolves it, so that a working folder of its own does not
// change which file runs.
std::string fromCallersFolder(const std::string& path) {
    if (path.front() == '/') return path;
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    return cwd ? std::string(cwd.get()) + "/" + path : path;
}

struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = 0;

    explicit SpawnSettings(const StartOptions& options) {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // Close-on-exec is not enough: a library may have opened a descriptor without it.
        error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (!error && !options.workingFolder.empty())
            error = posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
        if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
        if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
        if (!error) error = posix_spawnattr_setpgroup(&attributes, 0);
        if (!error)
            error = posix_spawnattr_setflags(
                &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
};

}  // namespace

StartResult startProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const StartOptions& options) {
    StartResult result;
    if ((result.error = checkProgram(path)) || (result.error = checkFolder(options.workingFolder)))
        return result;
    SpawnSettings settings(options);
    if ((result.error = settings.error)) return result;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const std::string file = fromCallersFolder(path);
    pid_t pid = 0;
    if ((result.error =
             posix_spawn(&pid, file.c_str(), &settings.actions, &settings.attributes, argv.data(), environ)))
        return result;
    // Until the reaper has it, nobody has collected it, so the number still names it.
    auto child = std::make_shared<platform_impl::ProcessObject>(pid, pidfd_open(pid, 0));
    platform_impl::reapWhenEnded(child);
    if (options.keepHandle) result.process = ProcessHandle(platform_impl::addHandle(child));
    return result;
}

}  // namespace platform
