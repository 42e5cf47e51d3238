#pragma once
// Runs an outside tool through the shell and keeps both what it printed and how it ended, so a
// judge that fails is seen even when its output looks right.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

namespace testsupport {

struct ToolRun {
    // The exit code; 128 + the signal number when a signal ended it; -1 when it did not start.
    int status = -1;
    std::string output;
    bool ok() const { return status == 0; }
};

inline bool operator==(const ToolRun& a, const ToolRun& b) {
    return a.status == b.status && a.output == b.output;
}
inline std::ostream& operator<<(std::ostream& os, const ToolRun& r) {
    return os << "exit status " << r.status << ", output \"" << r.output << "\"";
}
// What a judge that is content gives: exit status 0 and exactly `output`.
inline ToolRun passing(std::string output = "") {
    return {0, std::move(output)};
}

// Standard output only; the tool's standard error goes where the test's goes unless the
// command redirects it.
inline ToolRun run(const std::string& command) {
    ToolRun result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int raw = ::pclose(pipe);
    if (raw == -1)
        result.status = -1;
    else if (WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        result.status = 128 + WTERMSIG(raw);
    return result;
}

// Standard output and standard error together.
inline ToolRun runAll(const std::string& command) {
    return run("(" + command + ") 2>&1");
}

// The standard output of a tool that must succeed: another exit status fails the test.
inline std::string capture(const std::string& command) {
    ToolRun r = run(command);
    EXPECT_EQ(r.status, 0) << command;
    return std::move(r.output);
}

}  // namespace testsupport
