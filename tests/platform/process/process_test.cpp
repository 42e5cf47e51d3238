// Starting programs: arguments without a shell, what the child gets of its parent, failures
// before anything runs, process handles and the reaper.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
extern "C" {  // the C library's header leaves out its C linkage
#include <sys/pidfd.h>
}

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mutex/NamedMutex.h"
#include "platform/ChildProcess.h"
#include "platform/FakeClock.h"
#include "platform/TempRuntimeDir.h"
#include "process/CommandLine.h"
#include "process/StartProgram.h"
#include "support/TempDir.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

using namespace platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

// Our children as /proc lists them: how many, and how many of them are zombies.
struct Children {
    int total = 0;
    int zombies = 0;
};

// Goes through the numeric entries of /proc and keeps those whose parent is this process.
// Grandchildren are not counted, and an ended child still counts until it has been collected.
Children ourChildren() {
    Children found;
    const std::string me = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The program name stands in parentheses and may itself contain blanks or parentheses, so
        // the last one is searched for. In "71 (a) b) Z 12 ..." the rest after it begins with "Z
        // 12", the state and the parent's id.
        const size_t close = stat.rfind(')');
        // A process may end between the listing and the read; its line is then empty and it is
        // passed over.
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid != me) continue;
        ++found.total;
        if (state == "Z") ++found.zombies;
    }
    return found;
}

// The kernel lists one entry per thread here, including threads that a runtime started by itself.
size_t threadCount() {
    return size_t(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Recognises the reaper by its thread name, so renaming that thread means changing this too;
// otherwise the tests would believe it has gone. Linux keeps at most 15 characters of a thread
// name, and these 13 fit.
bool reaperRuns() {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "pellix-reaper") return true;
    }
    return false;
}

// Polls in real time until `done` holds or the bound passes.
template <typename F>
bool eventually(F done, std::chrono::milliseconds bound = 10s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        // The condition is tested before the time, so it is looked at once even with a bound of
        // zero.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

StartOptions kept(bool keep = true) {
    StartOptions options;
    options.keepHandle = keep;
    return options;
}

StartOptions inFolder(const std::string& folder) {
    StartOptions options;
    options.workingFolder = folder;
    return options;
}

// What process_probe wrote, read back. Its "group" line carries two numbers, the process group and
// the process id.
struct Report {
    std::vector<std::string> args;
    std::vector<int> fds;
    std::vector<int> blocked;
    std::vector<int> ignored;
    long group = 0, pid = 0;
    std::string cwd, mark;
};

Report readReport(const std::string& file) {
    Report r;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first blank only, so a folder or mark that contains blanks stays whole.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "arg") {
            std::string text;
            // Arguments travel as two hex digits per byte, "6869" for "hi", because they may
            // contain line breaks that would split the report. An empty argument has no digits and
            // comes back as an empty string.
            for (size_t i = 0; i + 1 < value.size(); i += 2)
                text += char(std::stoi(value.substr(i, 2), nullptr, 16));
            r.args.push_back(text);
        } else if (key == "fd" || key == "blocked" || key == "ignored") {
            (key == "fd" ? r.fds : key == "blocked" ? r.blocked : r.ignored).push_back(std::stoi(value));
        } else if (key == "group") {
            std::istringstream(value) >> r.group >> r.pid;
        } else if (key == "cwd") {
            r.cwd = value;
        } else if (key == "mark") {
            r.mark = value;
        }
    }
    return r;
}

// Runs the probe with `arguments` and waits for its report.
Report probe(const TempDir& temp, const std::string& path, const std::vector<std::string>& arguments,
             StartOptions options = {}) {
    const std::string file = temp.path() + "/report";
    // The child finds the variable in the environment it inherits. It is removed right after the
    // start, since a later probe would otherwise write a report instead of obeying "exit" or
    // "sleep".
    setenv("PELLIX_PROBE_REPORT", file.c_str(), 1);
    // The handle is needed whatever the caller's options say: the report is complete only once the
    // probe has ended.
    options.keepHandle = true;
    auto started = startProgram(path, arguments, options);
    unsetenv("PELLIX_PROBE_REPORT");
    EXPECT_TRUE(started) << std::strerror(started.error);
    EXPECT_EQ(started.process.wait(10000), WAIT_OBJECT_0);
    EXPECT_EQ(started.process.exitCode(), 0u);
    return readReport(file);
}

}  // namespace

TEST(SplitCommandLine, BlanksSeparateQuotesGroupBackslashQuoteIsAQuote) {
    // A backslash is special just before a quote, so Windows paths pass unchanged, even one that
    // ends in a backslash before a blank. Quotes group without separating: a""b is ab, while "" on
    // its own is an empty argument. A quote left open runs to the end of the text, and shell
    // characters mean nothing.
    const std::map<std::string, std::vector<std::string>> cases = {
        {"-id -lock -nerr", {"-id", "-lock", "-nerr"}},
        {"-lao 12 -nerr", {"-lao", "12", "-nerr"}},
        {"  \t-s  \r\n", {"-s"}},
        {"", {}},
        {"   ", {}},
        {R"(/P "C:\rec\a b" /F "x.epg")", {"/P", R"(C:\rec\a b)", "/F", "x.epg"}},
        {R"(a""b "" c)", {"ab", "", "c"}},
        {R"(say \"hi\" "in \"q\" here")", {"say", "\"hi\"", "in \"q\" here"}},
        {R"(C:\dir\ tail\\)", {R"(C:\dir\)", R"(tail\\)"}},
        {R"(x="a b"c)", {"x=a bc"}},
        {R"("open to the end)", {"open to the end"}},
        {"$(rm -rf x);`y`|z", {"$(rm", "-rf", "x);`y`|z"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(splitCommandLine(text), expected) << text;
}

TEST(StartProgram, TheChildGetsExactlyItsArgumentsAndNothingElseOfItsParent) {
    TempDir temp;
    const std::string expanded = temp.path() + "/expanded";
    // Holds what a shell would alter: two command substitutions that would create `expanded`, a
    // wildcard, a variable, quotes, a line break, an empty argument and a trailing backslash.
    const std::vector<std::string> arguments = {
        "-lao",  "12", "two words; $(touch " + expanded + ") `touch " + expanded + "` \"q\" 'q'\nnext line",
        "",      "*",  "$HOME",
        "a\\b\\"};

    // What a parent may have that no child should get: a descriptor a library opened without
    // close-on-exec, blocked signals (as initProcess blocks them), ignored signals (as nohup leaves).
    const int leaked = open("/dev/null", O_RDONLY);
    // pipe() without flags gives two more descriptors that an exec would pass on.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    sigset_t block, saved;
    sigemptyset(&block);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1})
        sigaddset(&block, sig);
    // The old mask and the old signal actions are saved, because the rest of the tests run in this
    // same process.
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    struct sigaction ignore = {};
    struct sigaction oldPipe = {};
    struct sigaction oldHup = {};
    ignore.sa_handler = SIG_IGN;
    // An exec resets caught signals but keeps ignored ones, so the child is free of these two only
    // if the start resets them. SIGHUP is both blocked and ignored here, and the probe reports the
    // two separately.
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGHUP, &ignore, &oldHup);
    setenv("PELLIX_PROBE_MARK", "handed down", 1);

    Report r = probe(temp, PROCESS_PROBE, arguments);

    // Everything is put back before the checks, so the process is in its normal state when they
    // run.
    unsetenv("PELLIX_PROBE_MARK");
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    close(leaked);
    close(pipeFds[0]);
    close(pipeFds[1]);

    // The child's first argument is the path exactly as it was given to startProgram.
    std::vector<std::string> expected{PROCESS_PROBE};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(r.args, expected);
    EXPECT_FALSE(fs::exists(expanded)) << "an argument went through a shell";
    // The test itself may run with one of the standard descriptors closed, so the child is
    // expected to have just those of 0 to 2 that are open here.
    std::vector<int> standard;
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) >= 0) standard.push_back(fd);
    EXPECT_EQ(r.fds, standard);
    EXPECT_TRUE(r.blocked.empty());
    EXPECT_TRUE(r.ignored.empty());
    EXPECT_EQ(r.group, r.pid) << "a process group of its own";
    EXPECT_NE(r.group, long(getpgrp()));
    EXPECT_EQ(r.cwd, fs::current_path().string());
    EXPECT_EQ(r.mark, "handed down");
}

TEST(StartProgram, WorkingFolderIsTheChildsAndARelativePathIsTheCallers) {
    TempDir temp;
    // getcwd in the child returns a path without symbolic links, so the expected folder must be
    // resolved the same way.
    const std::string folder = fs::canonical(temp.path()).string();
    EXPECT_EQ(probe(temp, PROCESS_PROBE, {}, inFolder(folder)).cwd, folder);

    const fs::path probeFile(PROCESS_PROBE);
    const fs::path saved = fs::current_path();
    // Makes the relative path valid for the caller. The child's folder is a different one without
    // such a file, so looking the program up after changing folders would fail with ENOENT.
    fs::current_path(probeFile.parent_path());
    const std::string relative = "./" + probeFile.filename().string();
    Report r = probe(temp, relative, {"x"}, inFolder(folder));
    // The current folder belongs to the whole process; it is restored before the checks.
    fs::current_path(saved);
    EXPECT_EQ(r.args, (std::vector<std::string>{relative, "x"}));
    EXPECT_EQ(r.cwd, folder);
}

TEST(StartProgram, WhatIsNoProgramFailsBeforeAnythingRuns) {
    TempDir temp;
    const std::string ran = temp.path() + "/ran";
    // Would leave a mark if anything ran it.
    const std::string script = temp.path() + "/script";
    std::ofstream(script) << "#!/bin/sh\ntouch " << ran << "\n";
    // A valid script without execute permission, to be refused with EACCES.
    fs::permissions(script, fs::perms(0644));
    const std::string garbage = temp.path() + "/garbage";
    std::ofstream(garbage) << "touch " << ran << "\n";  // executable, but no program the system knows
    fs::permissions(garbage, fs::perms(0755));
    fs::create_directory(temp.path() + "/folder");
    // Has its execute bits set, so the refusal must come from its not being a regular file.
    // Opening it to look inside could block for lack of a writer.
    const std::string fifo = temp.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0755), 0);

    struct Case {
        std::string path;
        StartOptions options;
        int error;
    };
    // The last two cases have a good program and a bad folder, so the error must describe the
    // folder.
    const std::vector<Case> cases = {
        {temp.path() + "/missing", {}, ENOENT},
        {"", {}, ENOENT},
        {temp.path() + "/folder", {}, EISDIR},
        {script, {}, EACCES},
        {fifo, {}, EACCES},
        {garbage, {}, ENOEXEC},
        {PROCESS_PROBE, inFolder(temp.path() + "/missing"), ENOENT},
        {PROCESS_PROBE, inFolder(script), ENOTDIR},
    };
    for (const auto& c : cases) {
        StartOptions options = c.options;
        options.keepHandle = true;
        auto started = startProgram(c.path, {}, options);
        EXPECT_EQ(started.error, c.error) << c.path;
        EXPECT_FALSE(started.process) << c.path;
        // Checked at once, without polling: when startProgram reports a failure there must be no
        // child left, not even a zombie.
        EXPECT_EQ(ourChildren().total, 0) << c.path;
    }
    EXPECT_FALSE(fs::exists(ran));
}

TEST(ProcessHandle, AThousandStartsLeaveNoZombieAndNoThreadAndKeptHandlesTellExitCodes) {
    // One start first, so that what a runtime starts with the first thread (a sanitizer's own)
    // is counted before.
    ASSERT_EQ(startProgram(PROCESS_PROBE, {"exit", "0"}, kept()).process.wait(10000), WAIT_OBJECT_0);
    // The reaper thread ends when it has nothing to watch. Counting threads earlier would include
    // it and make the comparison at the end wrong.
    ASSERT_TRUE(eventually([] { return !reaperRuns(); }));
    const size_t threadsBefore = threadCount();
    const auto begin = std::chrono::steady_clock::now();
    std::vector<ProcessHandle> handles;
    for (int i = 0; i < 1000; ++i) {
        // Keeps ten handles, for i = 0, 100, ... 900, whose programs exit with i / 100. So
        // handles[3] comes from i = 300 and must report 3.
        const bool keep = i % 100 == 0;
        // Of the others, odd ones get a handle that closes at the end of the loop body and even
        // ones get none, so both ways of letting go are covered.
        auto started = startProgram(PROCESS_PROBE, {"exit", std::to_string(i / 100)}, kept(keep || i % 2));
        ASSERT_TRUE(started) << i << ": " << std::strerror(started.error);
        if (keep) handles.push_back(std::move(started.process));
        // Otherwise the handle, when there is one, is closed at once.
    }
    auto sleeper = startProgram(PROCESS_PROBE, {"sleep", "30000"}, kept());
    ASSERT_TRUE(sleeper);
    ASSERT_EQ(kill(sleeper.process.pid(), SIGKILL), 0);
    for (size_t i = 0; i < handles.size(); ++i) {
        ASSERT_EQ(handles[i].wait(10000), WAIT_OBJECT_0);
        EXPECT_EQ(handles[i].exitCode(), i);
    }
    ASSERT_EQ(sleeper.process.wait(10000), WAIT_OBJECT_0);
    // A program ended by a signal reports 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(sleeper.process.exitCode(), uint32_t(128 + SIGKILL));
    // Nobody waited for the released programs, so they are collected in their own time and the
    // check has to poll.
    EXPECT_TRUE(eventually([] { return ourChildren().total == 0; })) << ourChildren().zombies << " zombies";
    // With the last child collected the reaper must end as well, which brings the thread count
    // back to where it was.
    EXPECT_TRUE(eventually([&] { return !reaperRuns() && threadCount() == threadsBefore; }))
        << threadCount() << " threads, " << threadsBefore << " before";
    std::printf("1001 starts collected in %lld ms\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - begin)
                    .count());
}

TEST(ProcessHandle, ClosingNeverStopsTheProgramAndItsPidfdSaysWhenItEnded) {
    auto started = startProgram(PROCESS_PROBE, {"sleep", "30000"}, kept());
    ASSERT_TRUE(started);
    const pid_t pid = started.process.pid();
    EXPECT_EQ(GetProcessId(started.process.get()), uint32_t(pid));
    // A running program has no exit code yet; STILL_ACTIVE takes its place.
    EXPECT_EQ(started.process.exitCode(), STILL_ACTIVE);
    EXPECT_EQ(started.process.wait(0), WAIT_TIMEOUT);
    // A pidfd becomes readable when its process ends, so poll reports nothing for now.
    pollfd p{started.process.pidfd(), POLLIN, 0};
    ASSERT_GE(p.fd, 0);
    EXPECT_EQ(poll(&p, 1, 0), 0);

    // A second handle to the same process; closing the first stops nothing.
    ProcessHandle second(DuplicateHandle(started.process.get()));
    started.process.close();
    EXPECT_EQ(second.wait(50), WAIT_TIMEOUT);
    // Signal 0 is not delivered; it merely checks that the process exists.
    EXPECT_EQ(kill(pid, 0), 0);

    // Signals through the pidfd, which keeps meaning this process even if its number were given to
    // another one.
    ASSERT_EQ(pidfd_send_signal(second.pidfd(), SIGTERM, nullptr, 0), 0);
    HANDLE h = second.get();
    EXPECT_EQ(WaitForMultipleObjects(1, &h, false, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(second.exitCode(), uint32_t(128 + SIGTERM));
    // The first handle is closed, so its descriptor is replaced by the second handle's before
    // polling again.
    p.fd = second.pidfd();
    EXPECT_EQ(poll(&p, 1, 0), 1);
    // An empty handle can be used without harm: waiting fails at once and the process id is 0.
    EXPECT_EQ(ProcessHandle().wait(0), WAIT_FAILED);
    EXPECT_EQ(ProcessHandle().pid(), 0);
}

TEST(ProcessHandle, AWaitsTimeoutFollowsTheProcessClock) {
    FakeClock clock;
    auto started = startProgram(PROCESS_PROBE, {"sleep", "30000"}, kept());
    ASSERT_TRUE(started);
    uint32_t result = 0;
    std::thread waiter([&] { result = started.process.wait(60000); });
    // The clock may move only once the waiter is blocked. A wait that began after the advance
    // would set its deadline 60 seconds past the new time, and join() would never return.
    ASSERT_TRUE(clock.waitForBlocked(1));
    clock.advance(60000ms);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    kill(started.process.pid(), SIGKILL);
    // The fake clock stands still here, so an end to this wait can come from the process alone.
    EXPECT_EQ(started.process.wait(INFINITE), WAIT_OBJECT_0);  // ended by the reaper, not the clock
}

TEST(ProcessHandle, AKilledParentsNamedMutexIsFreeAtOnceWhileItsChildRunsOn) {
    TempDir temp;
    // Set up before the parent starts, so that parent and test look for the mutex in the same
    // private folder.
    TempRuntimeDir runtime(temp.path() + "/run");
    const std::string name = "Halvexa Main Application 1.0 Mutex";

    testsupport::ChildProcess parent(MUTEX_PARENT, {name, PROCESS_PROBE});
    std::string line;
    // The parent prints its line after it has taken the mutex and started its child, so once the
    // line is here both are known to have happened.
    ASSERT_TRUE(parent.readLine(line));
    const pid_t grandchild = std::stoi(line);
    // Opened while the parent still lives. From then on the descriptor stands for this very
    // process, whatever becomes of its number.
    const int pidfd = pidfd_open(grandchild, 0);
    ASSERT_GE(pidfd, 0);
    parent.kill(SIGKILL);
    EXPECT_EQ(parent.wait(), 128 + SIGKILL);

    int32_t error = -1;
    NamedMutex mutex = NamedMutex::create(name, true, &error);
    // ERROR_SUCCESS means the mutex was created anew. Had the child inherited the lock's
    // descriptor, the lock would have outlived the parent.
    EXPECT_EQ(error, ERROR_SUCCESS) << "the child kept the parent's lock";
    EXPECT_EQ(mutex.wait(0), WAIT_OBJECT_0);
    // Not readable means still running, so the mutex became free although the child did not end.
    pollfd p{pidfd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the child ended with its parent";
    // The child would otherwise sleep on for up to 30 seconds after the test.
    pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
    close(pidfd);
}
