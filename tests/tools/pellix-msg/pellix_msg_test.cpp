// The tool as a user runs it against another program's window: list, find, post and send, by
// handle or class and by number or registered name, and its failures.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PeerMessages.h"
#include "messages/Messages.h"
#include "platform/ChildProcess.h"

using namespace platform;
using testsupport::ChildProcess;

namespace {

// Each test gets a peer program with a window of its own, and the tool runs as a separate process
// against that window. SetUp reads the handle the peer prints and keeps it twice: as an HWND for
// direct calls, and as the text the tool is expected to print and accept. Every run leaves its
// exit status with the caller and replaces the shared output text, so checks on the output must
// come before the next run.
class PellixMsg : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string line;
        ASSERT_TRUE(peer.readLine(line));
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test. The number follows after five characters, and stoull with base 0 takes it in
        // decimal or with 0x.
        ASSERT_EQ(line.rfind("hwnd ", 0), 0u) << line;
        hwnd = reinterpret_cast<HWND>(uintptr_t(std::stoull(line.substr(5), nullptr, 0)));
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
        handle = text;
    }
    // Runs the tool; returns its exit status, with its output (errors included) in `output`.
    int run(const std::vector<std::string>& arguments) {
        ChildProcess tool(PELLIX_MSG, arguments, {}, true);
        output = tool.readAll();
        return tool.wait();
    }

    ChildProcess peer{XPEER, {"window", "Peer Tool", "Tool \"caption\"", "--visible"}};
    HWND hwnd = nullptr;
    std::string handle;
    std::string output;
};

}  // namespace

TEST_F(PellixMsg, ListsAndFindsTheWindowsOfOtherPrograms) {
    ASSERT_EQ(run({"list"}), 0) << output;
    EXPECT_NE(output.find(handle + " " + std::to_string(peer.pid()) + " "), std::string::npos) << output;
    EXPECT_NE(output.find(" visible \"Peer Tool\" \"Tool \\\"caption\\\"\"\n"), std::string::npos) << output;
    ASSERT_EQ(run({"find", "peer TOOL"}), 0) << output;
    EXPECT_EQ(output, handle + "\n");
    EXPECT_EQ(run({"find", "Peer Tool", "tool \"CAPTION\""}), 0) << output;
    EXPECT_EQ(run({"find", "Peer Tool", "other"}), 1);
    EXPECT_EQ(output, "pellix-msg: no window of class \"Peer Tool\" and caption \"other\"\n");
}

TEST_F(PellixMsg, PostsAndSendsByHandleOrClassAndByNumberOrRegisteredName) {
    ASSERT_EQ(run({"send", "Peer Tool", "0x902", "40", "2"}), 0) << output;
    // Both expected answers equal WPARAM plus LPARAM: 40 + 2 = 42 here, and 0x10 + -1 = 15 below,
    // which also covers hexadecimal and negative arguments.
    EXPECT_EQ(output, "42\n");
    ASSERT_EQ(run({"send", handle, std::to_string(xpeer::kEcho), "0x10", "-1"}), 0) << output;
    EXPECT_EQ(output, "15\n");
    ASSERT_EQ(run({"post", "Peer Tool", "Vantrelle_Qor_Control_Rec", "3"}), 0) << output;
    ASSERT_EQ(run({"post", handle, "vantrelle_qor_control_REC"}), 0) << output;
    // Registered message names ignore case, so the two spellings posted above share this number
    // and the count must reach 2.
    UINT rec = RegisterWindowMessage("Vantrelle_Qor_Control_Rec");  // the same table as the tool's
    // Posted messages come after sent ones: ask until both are dispatched.
    LRESULT count = 0;
    for (int i = 0; i < 1000 && count < 2; ++i) {
        count = SendMessage(hwnd, xpeer::kCount, rec, 0);
        if (count < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(count, 2);
}

TEST_F(PellixMsg, FailuresAndBadArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 2 means that the command line itself was refused, 1 that a well-formed command
    // failed. In the last case the peer is told to sleep for 2000 while the tool waits only 200
    // milliseconds; no later run in this test needs an answer from the peer.
    const Case cases[] = {
        {{}, 2, "pellix-msg: no command"},
        {{"frob"}, 2, "unknown command frob"},
        {{"find"}, 2, "wrong arguments for find"},
        {{"send", "Peer Tool"}, 2, "expected TARGET MESSAGE"},
        {{"send", "Peer Tool", "0x902", "x"}, 2, "WPARAM is not a number"},
        {{"send", "Peer Tool", "0x902", "1", "2", "--timeout"}, 2, "--timeout takes milliseconds"},
        {{"send", "No Such Class", "0x902"}, 1, "no window of class \"No Such Class\""},
        {{"send", "0x1234", "0x902"}, 1, "send to 0x0000000000001234 failed"},
        {{"post", "Peer Tool", "12"}, 1, "post to " /* WM_SETTEXT carries a pointer */},
        {{"send", "Peer Tool", std::to_string(xpeer::kSleep), "2000", "1", "--timeout", "200"},
         1,
         "or no answer in time"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
    ASSERT_EQ(run({"--help"}), 0);
    EXPECT_EQ(output.rfind("usage: pellix-msg COMMAND", 0), 0u);
}
