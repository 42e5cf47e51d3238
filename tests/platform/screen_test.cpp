/*
 * Checks where screenSize() takes its answer from: a display that can be reached wins, otherwise
 * the configured variable counts, and {0, 0} means neither gave a size. The tests steer it through
 * environment variables alone. The last one starts a real Xvfb as a child process, learns its
 * display number through a pipe, and ends the child before it judges whether the start worked.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/ScopedEnv.h"
#include "screen/ScreenSize.h"

using namespace platform;

TEST(ScreenSize, HeadlessTakesTheConfiguredSize) {
    ScopedEnv display("DISPLAY", nullptr);
    struct Case {
        const char* value;
        ScreenSize expected;
    };
    for (const Case& c : {Case{"1280x768", {1280, 768}}, Case{"1024x768", {1024, 768}}, Case{nullptr, {0, 0}},
                          Case{"big", {0, 0}}, Case{"0x768", {0, 0}}, Case{"1280x768x24", {0, 0}}}) {
        // A value counts only as a whole: a zero side or a third number gives {0, 0}, just as an
        // unset variable does.
        ScopedEnv size(kScreenSizeVariable, c.value);
        EXPECT_EQ(screenSize(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(ScreenSize, AnUnreachableDisplayFallsBackToTheConfiguredSize) {
    ScopedEnv display("DISPLAY", ":4711");
    ScopedEnv size(kScreenSizeVariable, "1280x768");
    EXPECT_EQ(screenSize(), (ScreenSize{1280, 768}));
}

TEST(ScreenSize, AnOpenXDisplayGivesItsOwnSize) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only if Xvfb could not be run. Leaving at once keeps the child out of the
        // parent's test code and closes the pipe.
        _exit(127);
    }
    // While the parent held this end open, the read loop would never see the end of the pipe if
    // the server died.
    close(fds[1]);
    // Xvfb writes its display number and a newline once it listens; a read may return part of it.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    ssize_t got = static_cast<ssize_t>(number.size());
    if (got > 0) {
        std::string name = ":" + number;
        ScopedEnv display("DISPLAY", name.c_str());
        // Differs from the server's 1280x768, so a fallback can be told from a real answer and
        // tried again, up to 50 times 100 ms.
        ScopedEnv size(kScreenSizeVariable, "640x480");
        // A loaded machine can refuse the first connection of a server that has just started.
        ScreenSize seen = screenSize();
        for (int i = 0; i < 50 && seen == ScreenSize{640, 480}; ++i) {
            usleep(100 * 1000);
            seen = screenSize();
        }
        EXPECT_EQ(seen, (ScreenSize{1280, 768}));
    }
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    // Checked last, so that a failure here cannot leave the child running or unreaped.
    ASSERT_GT(got, 0) << "Xvfb did not start (package xvfb; tools/test-all installs it)";
}
