/*
 * Spawns a child with its output on a pipe and reads that pipe through a buffer shared by readLine
 * and readAll. If the pipe or the spawn fails, pid_ stays or becomes -1, and kill and wait then do
 * nothing to any process. The exit status is collected once and kept.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, bool withErrors) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copies that dup2 makes there lose
    // the flag and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto& extra : environment) {
        // The name keeps its '=', so "PATH=x" replaces PATH but leaves "PATHEXT=..." alone.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        env.push_back(extra);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // These pointers lead into the strings of env, which must not change from here until the
    // spawn.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While we held the write end, reads would never reach the end of the output.
    close(pipeFds[1]);
    out_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    // Kills and reaps a child nobody waited for, so no process or zombie outlives the object.
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_ >= 0) close(out_);
}

bool ChildProcess::readLine(std::string& line) {
    while (true) {
        if (const size_t nl = buffered_.find('\n'); nl != std::string::npos) {
            line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            // Output that ends without a newline still yields its last piece as a line; the next
            // call returns false.
            if (buffered_.empty()) return false;
            line.swap(buffered_);
            buffered_.clear();
            return true;
        }
        buffered_.append(chunk, n);
    }
}

std::string ChildProcess::readAll() {
    std::string all;
    all.swap(buffered_);
    char chunk[4096];
    ssize_t n;
    while ((n = read(out_, chunk, sizeof chunk)) > 0)
        all.append(chunk, n);
    return all;
}

void ChildProcess::kill(int signal) {
    // Once the child is reaped, its pid may belong to another process.
    if (pid_ > 0 && !waited_) ::kill(pid_, signal);
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    if (!waited_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
    }
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

}  // namespace testsupport
