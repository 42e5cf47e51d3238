// The end of the session: SIGTERM, SIGHUP and SIGINT become WM_QUERYENDSESSION, WM_ENDSESSION
// and WM_CLOSE for every top-level window of a program that called initProcess.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "process/SessionEnd.h"

using testsupport::ChildProcess;
using namespace std::chrono_literals;

namespace {

// Reads lines up to and with `wanted`; false at the end of the output.
bool readUntil(ChildProcess& child, const std::string& wanted, std::vector<std::string>* lines = nullptr) {
    std::string line;
    while (child.readLine(line)) {
        if (lines) lines->push_back(line);
        if (line == wanted) return true;
    }
    return false;
}

// The messages each window printed, as "number wParam", in the order they came.
std::map<std::string, std::vector<std::string>> byWindow(const std::string& output) {
    std::map<std::string, std::vector<std::string>> windows;
    std::istringstream in(output);
    std::string name, number, wParam;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if ((fields >> name >> number >> wParam) && (name == "main" || name == "dialog"))
            windows[name].push_back(number + " " + wParam);
    }
    return windows;
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

TEST(SessionEnd, EachSignalEndsEveryTopLevelWindowInOrderAlsoInsideAModalLoop) {
    struct Case {
        std::string mode;
        int signal;
    };
    for (const Case& c : {Case{"modal", SIGTERM}, Case{"modal", SIGINT}, Case{"poll", SIGHUP},
                          Case{"poll", SIGTERM}, Case{"thread", SIGTERM}}) {
        SCOPED_TRACE(c.mode + " " + strsignal(c.signal));
        ChildProcess child(SESSION_PROGRAM, {c.mode});
        ASSERT_TRUE(readUntil(child, "init 1"));
        ASSERT_TRUE(readUntil(child, "ready"));
        const auto sent = std::chrono::steady_clock::now();
        child.kill(c.signal);
        const std::string output = child.readAll();
        EXPECT_EQ(child.wait(), 0) << output;
        EXPECT_LT(since(sent), 1000ms);
        // Each: asked (its refusal changes nothing), told the session ends, closed, destroyed.
        const std::vector<std::string> expected = {"0011 0", "0016 1", "0010 0", "0002 0"};
        auto windows = byWindow(output);
        EXPECT_EQ(windows["main"], expected) << output;
        EXPECT_EQ(windows["dialog"], expected) << output;
        if (c.mode == "modal") {
            // The dialog closes first, inside the modal loop, which then ends.
            EXPECT_LT(output.find("dialog 0002"), output.find("modal loop ended")) << output;
            EXPECT_LT(output.find("modal loop ended"), output.find("main 0010")) << output;
        }
        EXPECT_NE(output.find("loop ended"), std::string::npos) << output;
    }
}

TEST(SessionEnd, AProgramWithoutWindowsLeavesItsLoop) {
    ChildProcess child(SESSION_PROGRAM, {"none"});
    ASSERT_TRUE(readUntil(child, "ready"));
    child.kill(SIGTERM);
    EXPECT_TRUE(readUntil(child, "loop ended"));
    EXPECT_EQ(child.wait(), 0);
}

TEST(SessionEnd, ASecondSignalEndsTheProcessAtOnce) {
    ChildProcess child(SESSION_PROGRAM, {"hang"});
    ASSERT_TRUE(readUntil(child, "ready"));
    child.kill(SIGTERM);
    ASSERT_TRUE(readUntil(child, "ending"));  // stuck in its WM_ENDSESSION
    const auto sent = std::chrono::steady_clock::now();
    child.kill(SIGTERM);
    EXPECT_EQ(child.wait(), 128 + SIGTERM);
    EXPECT_LT(since(sent), 1000ms);
}

TEST(SessionEnd, ThreadsStartedBeforeInitProcessAreReported) {
    ChildProcess child(SESSION_PROGRAM, {"late"});
    EXPECT_TRUE(readUntil(child, "init 0"));
    EXPECT_EQ(child.wait(), 0);
}
