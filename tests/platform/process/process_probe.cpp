// A program for the process tests to start.
//   With PELLIX_PROBE_REPORT=FILE: writes to FILE what it was given (each argument in hex, its
//   open descriptors, blocked and ignored signals, its process group, its
//   folder, PELLIX_PROBE_MARK) and exits 0.
//   Otherwise: "exit N" exits with N, "sleep MS" sleeps and exits 0.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<int> openDescriptors() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd != own) fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

int report(const char* file, int argc, char** argv) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
        out += "arg ";
        for (const char* p = argv[i]; *p; ++p) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*p));
            out += hex;
        }
        out += "\n";
    }
    for (int fd : openDescriptors())
        out += "fd " + std::to_string(fd) + "\n";
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&blocked, sig) == 1) out += "blocked " + std::to_string(sig) + "\n";
        struct sigaction action {};
        // Only an ignored signal outlives an exec (the sanitizers' runtimes catch some themselves).
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            out += "ignored " + std::to_string(sig) + "\n";
    }
    out += "group " + std::to_string(getpgrp()) + " " + std::to_string(getpid()) + "\n";
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) out += std::string("cwd ") + cwd + "\n";
    if (const char* mark = std::getenv("PELLIX_PROBE_MARK")) out += std::string("mark ") + mark + "\n";
    FILE* f = std::fopen(file, "w");
    if (!f) return 3;
    std::fputs(out.c_str(), f);
    return std::fclose(f) == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* file = std::getenv("PELLIX_PROBE_REPORT")) return report(file, argc, argv);
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "exit") return std::atoi(argv[2]);
    if (mode == "sleep") {
        usleep(useconds_t(std::atoi(argv[2])) * 1000);
        return 0;
    }
    return 64;
}
