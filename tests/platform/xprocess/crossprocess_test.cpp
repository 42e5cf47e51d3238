// Window messages between processes: registered numbers, finding windows, their state, posts and
// sends with their re-entrancy, failures and bounds, other users, foreground requests and input
// idle. The other processes are the test peer (xpeer.cpp), started without a shell; every test
// program has a runtime folder of its own, which its children inherit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PeerMessages.h"
#include "messages/Messages.h"
#include "platform/ChildProcess.h"
#include "platform/RecordingWindow.h"
#include "runtime/RuntimeFolder.h"
#include "waits/Thread.h"

using namespace platform;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using Clock = std::chrono::steady_clock;

namespace {

using Options = RecordingWindow::Options;

const char* const kTimerClass = "Halvexa Timer Application 1.0";

// Base 0 lets the 0x prefix choose hexadecimal, so this reads back what hex() writes.
HWND parseHandle(const std::string& text) {
    return reinterpret_cast<HWND>(uintptr_t(std::stoull(text, nullptr, 0)));
}

// Gives a handle the form in which it can be passed to a peer as an argument.
std::string hex(HWND hwnd) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}

// A peer that ended or printed nothing more gives "<end>", so the comparison in a test fails with
// a readable value.
std::string nextLine(ChildProcess& child) {
    std::string line;
    return child.readLine(line) ? line : "<end>";
}

// A peer that owns one top-level window.
struct PeerWindow {
    // The argument list is built in a lambda called on the spot, because `process` has no later
    // moment to receive it: it starts the peer as it is constructed.
    explicit PeerWindow(const std::string& className, const std::string& caption = "",
                        std::vector<std::string> extra = {})
        : process(XPEER, [&] {
              std::vector<std::string> args{"window", className, caption};
              args.insert(args.end(), extra.begin(), extra.end());
              return args;
          }()) {
        // Reading this line waits until the peer has made its window, so a test can use `hwnd`
        // straight away. Any other line leaves it null.
        std::string line = nextLine(process);
        if (line.rfind("hwnd ", 0) == 0) hwnd = parseHandle(line.substr(5));
    }
    // Ends the peer through its own loop and gives its exit code.
    int quit() {
        // The peer wants the key as well as the number, so a stray kQuit does not end it.
        PostMessage(hwnd, xpeer::kQuit, xpeer::kQuitKey, 0);
        return process.wait();
    }
    ChildProcess process;
    HWND hwnd = nullptr;
};

template <typename F>
std::chrono::milliseconds timed(F&& f) {
    // A steady clock, so that a change of the system time cannot spoil a bound.
    auto start = Clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Polls `condition` for at most `bound`: the time it took, or nothing.
template <typename F>
std::optional<std::chrono::milliseconds> within(std::chrono::milliseconds bound, F&& condition) {
    auto start = Clock::now();
    // The bound is checked between tries and does not cut short a condition that itself blocks.
    while (Clock::now() - start < bound) {
        // Even 0 ms makes the optional true; a failure is the empty optional, not a zero.
        if (condition()) return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// The state letter of /proc/PID/stat ('T' once stopped).
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain spaces or ')', so the last ')'
    // is the one to look for. In "1234 (xpeer) T 1" the state letter is two characters after it.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// "Rec" becomes "rEC": a spelling that differs in every letter but must count as the same name.
std::string toggledCase(std::string name) {
    for (char& c : name)
        c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    return name;
}

std::string lowered(std::string name) {
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// "NAME=0xC0DE" lines, by the name in lower case.
std::map<std::string, UINT> numbersOf(ChildProcess& child) {
    std::map<std::string, UINT> numbers;
    std::string line;
    // Reads until the peer's output ends, so the caller can wait for its exit afterwards.
    while (child.readLine(line)) {
        auto eq = line.find('=');
        // Lines without '=' are passed over. The lower-case key lets the output of peers that were
        // given different spellings be compared directly.
        if (eq != std::string::npos)
            numbers[lowered(line.substr(0, eq))] = UINT(std::stoul(line.substr(eq + 1), nullptr, 0));
    }
    return numbers;
}

// The control, query and notification families that other programs and the main program register.
const std::vector<std::string> kRegisteredNames = {
    "Vantrelle_Qor_Control_SetChannel",
    "Vantrelle_Qor_Control_SelectChNext",
    "Vantrelle_Qor_Control_SelectChPrev",
    "Vantrelle_Qor_Control_SetMasterVolume",
    "Vantrelle_Qor_Control_MuteMasterVol",
    "Vantrelle_Qor_Control_SelectAudioMode",
    "Vantrelle_Qor_Control_ChangeQorMode",
    "Vantrelle_Qor_Control_SelectInputMode",
    "Vantrelle_Qor_Control_Rec",
    "Vantrelle_Qor_Control_Play",
    "Vantrelle_Qor_Control_Pause",
    "Vantrelle_Qor_Control_Stop",
    "Vantrelle_Qor_Control_Sync",
    "Vantrelle_Qor_Control_FastForward",
    "Vantrelle_Qor_Control_Rewind",
    "Vantrelle_Qor_Control_CaptureImg",
    "Vantrelle_Qor_Control_ExitApplication",
    "Vantrelle_Qor_Control_SetWndSize",
    "Vantrelle_Qor_Control_SetForeground",
    "Vantrelle_Qor_Query_CurQorMode",
    "Vantrelle_Qor_Query_CurCounterValue",
    "Vantrelle_Qor_Query_CurTVInputMode",
    "Vantrelle_Qor_Notify_ExecApplication",
    "Vantrelle_Qor_Notify_ChangeInputMode",
    "Vantrelle_Qor_Notify_ChangeChannel",
    "Vantrelle_Qor_Notify_CounterOn",
    "Vantrelle_Qor_Notify_CounterOff",
    "Vantrelle_Qor_Notify_CounterValue",
    "Vantrelle_Qor_Notify_ChangeQorMode",
};

}  // namespace

TEST(CrossProcessNames, ProcessesRegisteringInOtherOrdersAndCasesAgreeAndALaterOneToo) {
    // Guards the table itself: 19 control, 3 query and 7 notification names.
    ASSERT_EQ(kRegisteredNames.size(), 19u + 3u + 7u);
    std::vector<std::string> forward{"register"}, backward{"register"}, later{"register"};
    for (const auto& name : kRegisteredNames)
        forward.push_back(name);
    for (int i = 0; i < 300; ++i)  // enough names that the two really register at the same time
        forward.push_back("Pellix_Test_Extra_" + std::to_string(i));
    // Runs backwards and stops before the first element, which is the command word "register" and
    // not a name. That leaves 29 + 300 = 329 names.
    for (auto it = forward.rbegin(); it + 1 != forward.rend(); ++it)
        backward.push_back(toggledCase(*it));
    // Both are started before either is read, so their registrations overlap.
    ChildProcess a(XPEER, forward), b(XPEER, backward);
    auto fromA = numbersOf(a), fromB = numbersOf(b);
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    ASSERT_EQ(fromA.size(), forward.size() - 1);
    // Same names in opposite order and case, so equal maps mean that both peers shared one
    // numbering.
    EXPECT_EQ(fromA, fromB);
    std::set<UINT> distinct;
    for (auto& [name, number] : fromA) {
        EXPECT_GE(number, 0xC000u) << name;
        EXPECT_LE(number, 0xFFFFu) << name;
        distinct.insert(number);
    }
    // As many numbers as names, so no two names share one.
    EXPECT_EQ(distinct.size(), fromA.size());

    // Steps of 7 through 29 names visit each once, as 29 is prime: 0, 7, 14, 21, 28, 6 and so on.
    // This gives a third order, different from the other two.
    for (size_t i = 0; i < kRegisteredNames.size(); ++i)
        later.push_back(lowered(kRegisteredNames[(i * 7) % kRegisteredNames.size()]));
    later.push_back("Pellix_Test_Newcomer");
    ChildProcess c(XPEER, later);
    auto fromC = numbersOf(c);
    for (const auto& name : kRegisteredNames) {
        EXPECT_EQ(fromC[lowered(name)], fromA[lowered(name)]) << name;
        EXPECT_EQ(RegisterWindowMessage(name), fromA[lowered(name)]) << name;  // and this process
    }
    // The 329 names took 0xC000 to 0xC148, so the newcomer gets 0xC149. This holds as long as
    // nothing registers further names in this runtime folder before it.
    EXPECT_EQ(fromC["pellix_test_newcomer"], 0xC000u + fromA.size());  // next in order of first registration
}

TEST(CrossProcessNames, ALineCutShortByADeadWriterKeepsItsNumber) {
    // A folder of its own keeps the prepared table apart from the one the other tests share.
    std::string folder = std::string(std::getenv("PELLIX_RUNTIME_DIR")) + "/torn";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A line's position gives its number: First 0xC000, Second 0xC001, Cut 0xC002. The last line
    // has no newline, as if its writer had died in the middle.
    std::ofstream(folder + "/registered-messages") << "First\nSecond\nCut";
    // "Newcomer" is registered before "cut" on purpose. It must not be joined onto the unfinished
    // line or take its number, so it gets 0xC003.
    ChildProcess child(XPEER, {"register", "second", "Newcomer", "cut"}, {"PELLIX_RUNTIME_DIR=" + folder});
    auto numbers = numbersOf(child);
    EXPECT_EQ(numbers["second"], 0xC001u);
    EXPECT_EQ(numbers["cut"], 0xC002u);
    EXPECT_EQ(numbers["newcomer"], 0xC003u);
}

TEST(CrossProcessWindows, FoundInAnyCaseNewestFirstAndGoneWithinASecondOfSigkillWhileItsChildRuns) {
    PeerWindow a(kTimerClass, "Timer", {"--spawn"});
    ASSERT_TRUE(a.hwnd);
    std::string childLine = nextLine(a.process);
    ASSERT_EQ(childLine.rfind("child ", 0), 0u) << childLine;
    // The number follows the six characters of "child ".
    pid_t grandchild = std::stoi(childLine.substr(6));

    EXPECT_EQ(FindWindow("halvexa TIMER application 1.0", nullptr), a.hwnd);  // hidden, found all the same
    EXPECT_EQ(FindWindow(kTimerClass, "TIMER"), a.hwnd);
    EXPECT_EQ(FindWindow(nullptr, "timer"), a.hwnd);
    EXPECT_EQ(FindWindow(kTimerClass, "Other"), nullptr);
    EXPECT_EQ(FindWindow("Halvexa Timer Application", nullptr), nullptr);
    EXPECT_TRUE(IsWindow(a.hwnd));

    PeerWindow newer(kTimerClass, "Timer");
    EXPECT_EQ(FindWindow(kTimerClass, nullptr), newer.hwnd);
    RecordingWindow local(Options().withClass(kTimerClass).withCaption("Local"));
    // The order by age spans processes: the window of this process was made last and comes first.
    EXPECT_EQ(FindWindow(kTimerClass, nullptr), local.hwnd());
    // Its caption is "Local", so a search with the caption falls back to the newest peer.
    EXPECT_EQ(FindWindow(kTimerClass, "timer"), newer.hwnd);
    newer.quit();
    EXPECT_EQ(FindWindow(kTimerClass, "timer"), a.hwnd);

    // SIGKILL gives the peer no chance to clean up, so its window has to disappear without its
    // help.
    a.process.kill(SIGKILL);
    // Collects the dead child; until then its process number would still exist as a zombie.
    a.process.wait();
    auto gone =
        within(1000ms, [&] { return FindWindow(kTimerClass, "Timer") == nullptr && !IsWindow(a.hwnd); });
    EXPECT_TRUE(gone) << "still found after 1 s";
    // Signal 0 sends nothing and just asks whether the process exists. A surviving child must not
    // keep the dead peer's window alive.
    EXPECT_EQ(kill(grandchild, 0), 0) << "the child of the killed process should still run";
    EXPECT_FALSE(PostMessage(a.hwnd, WM_USER, 0, 0));
    // Its socket was removed on the way; only this process's own is left.
    int sockets = 0;
    for (auto& entry : std::filesystem::directory_iterator(std::getenv("PELLIX_RUNTIME_DIR")))
        sockets += entry.path().extension() == ".sock";
    EXPECT_EQ(sockets, 1);
    // No ChildProcess stands for the grandchild here, so the test has to end it itself.
    kill(grandchild, SIGKILL);
}

TEST(CrossProcessWindows, StateOfAnotherProcesssWindowComesFromItsOwner) {
    PeerWindow a("Peer State", "Caption \xE6\x97\xA5\xE6\x9C\xAC", {"--visible"});
    ASSERT_TRUE(a.hwnd);
    char text[64];
    EXPECT_EQ(GetClassName(a.hwnd, text, sizeof text), 10);
    EXPECT_STREQ(text, "Peer State");
    // The length counts bytes: 8 for "Caption " and 3 for each of the two UTF-8 characters.
    EXPECT_EQ(GetWindowText(a.hwnd, text, sizeof text), 14);
    EXPECT_STREQ(text, "Caption \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_TRUE(IsWindowVisible(a.hwnd));
    EXPECT_TRUE(IsWindowEnabled(a.hwnd));
    EXPECT_EQ(GetParent(a.hwnd), nullptr);
    RECT r;
    ASSERT_TRUE(GetWindowRect(a.hwnd, &r));
    // With a height of 240 and a bottom of 260, the peer's window starts at 10,20.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 260);
    ASSERT_TRUE(GetClientRect(a.hwnd, &r));
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);
    uint32_t pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(a.hwnd, &pid), 0u);
    EXPECT_EQ(pid, uint32_t(a.process.pid()));
    // Changes are the owner's own: from here they fail cleanly.
    EXPECT_FALSE(DestroyWindow(a.hwnd));
    EXPECT_EQ(SetTimer(a.hwnd, 1, 100), 0u);
    // Handles of this process name it and a random serial; another process's never equal ours.
    RecordingWindow local;
    // The bits from 41 upwards hold the owner's process number, so handles of two live processes
    // differ there whatever their serials are.
    EXPECT_NE(reinterpret_cast<uintptr_t>(local.hwnd()) >> 41, reinterpret_cast<uintptr_t>(a.hwnd) >> 41);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(local.hwnd()) >> 41, uint32_t(getpid()));
}

TEST(CrossProcessSends, AThousandRoundsOfAnAnswerSentBackFromInsideTheHandler) {
    PeerWindow mainProgram("Halvexa Main Application 1.0");
    RecordingWindow timer(
        Options().withClass(kTimerClass).answering([](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            return m == xpeer::kRecordStopped ? 4 : 0;
        }));
    LPARAM back = LPARAM(reinterpret_cast<uintptr_t>(timer.hwnd()));
    int good = 0;
    for (int round = 0; round < 1000; ++round) {
        LRESULT result = 0;
        // The peer's handler sends kRecordStopped back while this thread is still waiting for its
        // answer. The wait has to serve that send, or both sides would hang. The timer window
        // answers 4 and the peer adds 1, which makes 5.
        good += SendMessageEx(mainProgram.hwnd, xpeer::kRecordEnd, 1, back, &result) && result == 5;
    }
    EXPECT_EQ(good, 1000);
    EXPECT_EQ(timer.count(xpeer::kRecordStopped), 1000u);
    EXPECT_TRUE(timer.messages(xpeer::kRecordStopped).back().sentFromOtherThread);
}

TEST(CrossProcessSends, TwoProcessesSendingToEachOtherAtOnceBothComplete) {
    PeerWindow peer("Peer Both");
    // Answers a number that depends on the round, so an answer that belongs to another send would
    // be noticed.
    RecordingWindow self(Options().answering([](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        return m == xpeer::kEchoBack ? LRESULT(w) + 1 : 0;
    }));
    // Posted, not sent, so that this call returns and the peer's 1000 sends run against the 1000
    // below.
    ASSERT_TRUE(
        PostMessage(peer.hwnd, xpeer::kSendBack, 1000, LPARAM(reinterpret_cast<uintptr_t>(self.hwnd()))));
    int good = 0;
    for (int i = 0; i < 1000; ++i) {
        LRESULT result = 0;
        good += SendMessageEx(peer.hwnd, xpeer::kEcho, WPARAM(i), 1, &result) && result == i + 1;
    }
    EXPECT_EQ(good, 1000);
    // The peer posts this when its own sends are done, and wParam tells how many of them got the
    // right answer.
    auto done = self.waitFor(xpeer::kSentBack, 1, 20s);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 1000u);
}

TEST(CrossProcessSends, AThirdProcessIsAnsweredWhileTheHandlerRunsAModalLoop) {
    PeerWindow a("Peer Modal");
    std::chrono::milliseconds modalTook{};
    LRESULT modalResult = 0;
    // The blocking send gets a thread of its own, leaving this one free to start the third
    // process.
    std::thread b(
        [&] { modalTook = timed([&] { modalResult = SendMessage(a.hwnd, xpeer::kModal, 2000, 0); }); });
    // A head start, so that the modal loop is running when the other sender arrives.
    std::this_thread::sleep_for(200ms);
    ChildProcess c(XPEER, {"send", hex(a.hwnd), std::to_string(xpeer::kEcho), "40", "2"});
    std::string answer = nextLine(c);
    b.join();
    EXPECT_EQ(answer.rfind("result 42 ms ", 0), 0u) << answer;
    // The last word is the time the sender measured. About 1800 ms of the modal loop remain when
    // it starts, so less than 1000 means it was served from inside that loop.
    EXPECT_LT(std::stoi(answer.substr(answer.rfind(' ') + 1)), 1000) << "answered only after the modal loop";
    EXPECT_EQ(modalResult, 7);
    // The foreign send neither ended nor shortened the modal loop.
    EXPECT_GE(modalTook, 2000ms);
}

TEST(CrossProcessSends, AWaitingSenderHandlesSendsButNoTimerAndNoPost) {
    PeerWindow peer("Peer Wait");
    RecordingWindow self(Options().answering(
        [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == xpeer::kRecordStopped ? 1 : 0; }));
    // Both the timer and the post are pending before the sends begin, so there is something to
    // hold back.
    SetTimer(self.hwnd(), 1, 10);
    PostMessage(self.hwnd(), WM_USER + 5, 0, 0);
    self.clear();
    EXPECT_EQ(SendMessage(peer.hwnd, xpeer::kSleep, 300, 9), 9);  // the timer falls due many times meanwhile
    // The window here answers 1 to the message sent back, and the peer adds 1.
    EXPECT_EQ(SendMessage(peer.hwnd, xpeer::kRecordEnd, 0, LPARAM(reinterpret_cast<uintptr_t>(self.hwnd()))),
              2);
    EXPECT_EQ(self.count(WM_TIMER), 0u);
    EXPECT_EQ(self.count(WM_USER + 5), 0u);
    EXPECT_EQ(self.count(xpeer::kRecordStopped), 1u);
    // Once this thread reads its queue again, the held-back timer and post both arrive.
    EXPECT_TRUE(self.waitFor(WM_TIMER, 1, 5s));
    EXPECT_EQ(self.count(WM_USER + 5), 1u);
    KillTimer(self.hwnd(), 1);
}

TEST(CrossProcessSends, ATargetKilledInsideItsHandlerFailsTheSendWithinASecond) {
    PeerWindow a("Peer Killed");
    // Starts true, so a sender that did not store its outcome would fail the test.
    std::atomic<bool> answered{true};
    Clock::time_point returned;
    std::thread sender([&] {
        LRESULT result = 0;
        // The handler would take 60 s, so an early return can only come from noticing the death.
        answered = SendMessageEx(a.hwnd, xpeer::kSleep, 60000, 1, &result);
        returned = Clock::now();
    });
    // This line shows that the peer is inside its handler, so the kill falls in the middle of a
    // send.
    EXPECT_EQ(nextLine(a.process), "handling");
    auto killed = Clock::now();
    a.process.kill(SIGKILL);
    sender.join();
    EXPECT_FALSE(answered);
    EXPECT_LT(returned - killed, 1000ms);
}

TEST(CrossProcessSends, SendMessageTimeoutKeepsItsBoundAndTheLateAnswerIsDropped) {
    PeerWindow a("Peer Slow");
    // A value that is not a possible answer here. A send that timed out must leave it as it was.
    LRESULT result = 123;
    bool answered = true;
    auto took = timed(
        [&] { answered = SendMessageTimeout(a.hwnd, xpeer::kSleep, 1500, 99, SMTO_NORMAL, 300, &result); });
    EXPECT_FALSE(answered);
    EXPECT_EQ(result, 123);
    // The handler takes 1500 ms, so a return between 300 and 1000 ms comes from the bound and not
    // from the answer.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1000ms);
    // The next send waits for the slow handler, then gets its own answer, never the late one.
    EXPECT_TRUE(SendMessageEx(a.hwnd, xpeer::kEcho, 2, 3, &result));
    // 2 + 3 from its own send; the late answer would have been 99.
    EXPECT_EQ(result, 5);
    // An answer of 0 is told from a failure.
    EXPECT_TRUE(SendMessageEx(a.hwnd, xpeer::kEcho, 0, 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(a.quit(), 0);
    EXPECT_FALSE(SendMessageEx(a.hwnd, xpeer::kEcho, 0, 0, &result));
}

TEST(CrossProcessSends, MessagesThatCarryPointersNeverLeaveTheProcess) {
    PeerWindow a("Peer Pointers");
    char text[] = "text";
    for (UINT message : {WM_CREATE, WM_SETTEXT, WM_GETTEXT, WM_COPYDATA, WM_NOTIFY}) {
        // The count can start above 0, as the comment on WM_CREATE says, so the check compares
        // before and after instead of expecting 0.
        const LRESULT before = SendMessage(a.hwnd, xpeer::kCount, message, 0);  // its own WM_CREATE
        LRESULT result = 0;
        EXPECT_FALSE(
            SendMessageEx(a.hwnd, message, sizeof text, LPARAM(reinterpret_cast<intptr_t>(text)), &result))
            << message;
        // Posting is refused as well as sending: an address means nothing in another process.
        EXPECT_FALSE(PostMessage(a.hwnd, message, 0, LPARAM(reinterpret_cast<intptr_t>(text)))) << message;
        EXPECT_EQ(SendMessage(a.hwnd, xpeer::kCount, message, 0), before) << message;
    }
    EXPECT_TRUE(PostMessage(a.hwnd, WM_USER, 0, 0));  // integers travel (handled after the sends)
    // The count is asked by a send, which may be handled before the post, so it is polled until
    // the post has arrived.
    EXPECT_TRUE(within(5000ms, [&] { return SendMessage(a.hwnd, xpeer::kCount, WM_USER, 0) == 1; }));
}

TEST(CrossProcessPosts, HundredThousandPostsFromFourProcessesArriveOnceEachInOrderPerSender) {
    struct Tally {
        // The number each sender is expected to use next.
        long expected[4] = {0, 0, 0, 0};
        long total = 0;
        long outOfOrder = 0;
    };
    static Tally tally;
    auto proc = [](HWND hwnd, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_USER + 1) return DefWindowProc(hwnd, m, w, l);
        // A gap, a repeat and a swap all show as a number other than the expected one.
        if (w >= 4 || l != tally.expected[w]) ++tally.outOfOrder;
        // Picks up from the number that came, so one gap is counted once: expecting 10 and getting
        // 12 adds one, and 13 is expected next.
        if (w < 4) tally.expected[w] = l + 1;
        ++tally.total;
        return 0;
    };
    HWND target = CreateWindow("Post Target", "", 0, RECT{}, nullptr, proc);
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (int i = 0; i < 4; ++i)
        senders.push_back(std::make_unique<ChildProcess>(
            XPEER, std::vector<std::string>{"post", hex(target), "25000", std::to_string(i)}));
    auto end = Clock::now() + 120s;
    MSG msg;
    // The tally is kept by the window procedure, so it moves with each dispatch.
    while (tally.total < 100000 && Clock::now() < end)
        if (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    for (auto& s : senders) {
        // The senders' own count must agree: no post was refused, so a shortage here would be a
        // loss on the way.
        EXPECT_EQ(nextLine(*s), "posted 25000 failed 0");
        EXPECT_EQ(s->wait(), 0);
    }
    EXPECT_EQ(tally.total, 100000);
    EXPECT_EQ(tally.outOfOrder, 0);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // none twice
    DestroyWindow(target);
}

TEST(CrossProcessPosts, FalseForAWindowOrProcessThatIsGone) {
    PeerWindow a("Peer Gone");
    EXPECT_TRUE(PostMessage(a.hwnd, WM_USER, 0, 0));
    HWND unknown =
        reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(a.hwnd) + 1);  // same process, no window
    EXPECT_FALSE(PostMessage(unknown, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(unknown));
    a.process.kill(SIGKILL);
    a.process.wait();
    auto took = timed([&] { EXPECT_FALSE(PostMessage(a.hwnd, WM_USER, 0, 0)); });
    // A dead process is noticed and not waited for, unlike the stopped one in the next test.
    EXPECT_LT(took, 2000ms);
    // The highest process number Linux allows, shifted to where a handle keeps it, with serial 1.
    HWND noProcess = reinterpret_cast<HWND>(uintptr_t(4194303) << 41 | 1);
    EXPECT_FALSE(PostMessage(noProcess, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0xFFFF))));
}

TEST(CrossProcessPosts, AStoppedProcessHoldsNoCallerLongerThanTwoSeconds) {
    PeerWindow a("Peer Stopped");
    // Shows that the peer can be reached before it is stopped. This is also the one WM_USER
    // counted at the end.
    ASSERT_TRUE(PostMessage(a.hwnd, WM_USER, 0, 0));
    a.process.kill(SIGSTOP);
    // The signal takes effect a little later than the call returns, so the state is polled.
    ASSERT_TRUE(within(5000ms, [&] { return processState(a.process.pid()) == 'T'; }));
    // Both start true, so just the calls themselves can turn them false.
    bool posted = true, found = true;
    auto postTook = timed([&] { posted = PostMessage(a.hwnd, WM_USER, 0, 0); });
    auto findTook = timed([&] { found = FindWindow("Peer Stopped", nullptr) != nullptr; });
    // Read before SIGCONT. If something else had woken the peer, the times above would mean
    // nothing.
    const char state = processState(a.process.pid());
    a.process.kill(SIGCONT);
    EXPECT_EQ(state, 'T') << "the peer did not stay stopped";
    EXPECT_FALSE(posted);
    EXPECT_FALSE(found);
    for (auto took : {postTook, findTook}) {
        // The lower limit shows that the caller did wait for an answer; the upper one leaves a
        // second of slack above the two-second bound.
        EXPECT_GE(took, 1900ms);
        EXPECT_LT(took, 3000ms);
    }
    // Going on, it answers again. The post its caller gave up on was not done (a post after it,
    // in order, has been dispatched), and the late answers were dropped.
    ASSERT_TRUE(PostMessage(a.hwnd, WM_USER + 1, 0, 0));
    ASSERT_TRUE(within(5000ms, [&] { return SendMessage(a.hwnd, xpeer::kCount, WM_USER + 1, 0) == 1; }));
    // Still 1: the first WM_USER was handled, and the one given up on was not.
    EXPECT_EQ(SendMessage(a.hwnd, xpeer::kCount, WM_USER, 0), 1);
    EXPECT_EQ(FindWindow("Peer Stopped", nullptr), a.hwnd);
}

TEST(CrossProcessUsers, AProcessOfAnotherUserCanNeitherFindNorReachTheWindows) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    PeerWindow a("Peer Private", "Private");
    ASSERT_TRUE(a.hwnd);
    const std::string folder = std::getenv("PELLIX_RUNTIME_DIR");
    // Options for setpriv: another user and group, no extra groups, and "--" to end them before
    // the program's name and its arguments.
    const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", "--", XPEER};
    // Runs the peer as that user and gives its first line of output.
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all = asNobody;
        all.insert(all.end(), args.begin(), args.end());
        ChildProcess other("/usr/bin/setpriv", all, {"PELLIX_RUNTIME_DIR=" + folder});
        std::string out = nextLine(other);
        other.wait();
        return out;
    };
    // Pointed at this user's folder: refused (another user's), so nothing of it is reachable.
    EXPECT_EQ(run({"probe", hex(a.hwnd), "Peer Private"}), "find=0 iswindow=0 post=0 send=0");
    // Even with the folder and socket opened to everyone, the endpoint refuses another user.
    std::string socket;
    // A socket's name starts with its owner's process number and a dash, which picks out the
    // peer's among those in the folder.
    for (auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(std::to_string(a.process.pid()) + "-", 0) == 0)
            socket = entry.path();
    ASSERT_FALSE(socket.empty());
    // 0711 lets others pass through the folder, and 0777 lets them connect to the socket. File
    // permissions then no longer stand in the way, and the refusal has to come from the endpoint.
    chmod(folder.c_str(), 0711);
    chmod(socket.c_str(), 0777);
    std::string raw = run({"raw", socket});
    // Restored before the checks, so the later attempt meets a closed folder again.
    chmod(socket.c_str(), 0600);
    chmod(folder.c_str(), 0700);
    // "closed" means that the connection was made and then ended, as opposed to "unreachable"
    // below, where the folder's mode already stops it.
    EXPECT_EQ(raw, "closed");
    EXPECT_EQ(SendMessage(a.hwnd, xpeer::kCount, xpeer::kEcho, 0), 0);
    EXPECT_EQ(run({"raw", socket}), "unreachable");
}

TEST(RuntimeFolder, MadePrivateWhenMissingAndRefusedWhenALinkForeignOwnedOrOpenToOthers) {
    const std::string base = std::string(std::getenv("PELLIX_RUNTIME_DIR")) + "/checks";
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    struct stat st {};
    EXPECT_EQ(prepareRuntimeFolder(base + "/made"), RuntimeFolderCheck::Usable);
    ASSERT_EQ(stat((base + "/made").c_str(), &st), 0);
    // Just the permission bits; st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One missing level is created, missing parents are not.
    EXPECT_EQ(prepareRuntimeFolder(base + "/no/such/parent"), RuntimeFolderCheck::Unusable);
    ASSERT_EQ(symlink((base + "/made").c_str(), (base + "/link").c_str()), 0);
    // Refused although it leads to the folder that was found usable above.
    EXPECT_EQ(prepareRuntimeFolder(base + "/link"), RuntimeFolderCheck::SymbolicLink);
    std::ofstream(base + "/file") << "x";
    EXPECT_EQ(prepareRuntimeFolder(base + "/file"), RuntimeFolderCheck::NotAFolder);
    // Group access, read access for others, and bare passage for others: a single open bit is
    // enough to refuse.
    for (mode_t open : {0750, 0705, 0701}) {
        ASSERT_EQ(mkdir((base + "/open").c_str(), 0700), 0);
        // mkdir's mode is reduced by the umask, so the mode under test is set by chmod.
        chmod((base + "/open").c_str(), open);
        EXPECT_EQ(prepareRuntimeFolder(base + "/open"), RuntimeFolderCheck::OpenToOthers) << std::oct << open;
        // Frees the name for the next round's mkdir.
        rmdir((base + "/open").c_str());
    }
    // Giving a folder to another user needs root.
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir((base + "/foreign").c_str(), 0700), 0);
        ASSERT_EQ(chown((base + "/foreign").c_str(), 65534, 65534), 0);
        EXPECT_EQ(prepareRuntimeFolder(base + "/foreign"), RuntimeFolderCheck::ForeignOwner);
    }
}

TEST(RuntimeFolder, ChosenFromTheEnvironmentInOrder) {
    // The other tests and their children depend on this variable, so it is put back at the end.
    std::string saved = std::getenv("PELLIX_RUNTIME_DIR");
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A copy, because the text getenv points to may not outlive setenv. Afterwards `xdg` serves
    // just to tell whether the variable was set.
    std::string savedXdg = xdg ? xdg : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    // The program's own variable goes before XDG_RUNTIME_DIR and is used as it stands, without a
    // subfolder.
    EXPECT_EQ(runtimeFolderPath(), saved);
    unsetenv("PELLIX_RUNTIME_DIR");
    EXPECT_EQ(runtimeFolderPath(), "/run/user/1234/pellix");
    setenv("XDG_RUNTIME_DIR", "relative", 1);
    // A relative path is treated as if the variable were unset, and the user number keeps the
    // fallback folders of different users apart.
    EXPECT_EQ(runtimeFolderPath(), "/tmp/pellix-" + std::to_string(getuid()));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(runtimeFolderPath(), "/tmp/pellix-" + std::to_string(getuid()));
    setenv("PELLIX_RUNTIME_DIR", saved.c_str(), 1);
    xdg ? setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}

TEST(RuntimeFolder, AProcessInARefusedFolderSaysSoAndKeepsItsWindowsToItself) {
    const std::string open = std::string(std::getenv("PELLIX_RUNTIME_DIR")) + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // Set by chmod so that the umask cannot tighten it and make the folder acceptable.
    chmod(open.c_str(), 0755);
    ChildProcess a(XPEER, {"window", "Peer Refused", ""}, {"PELLIX_RUNTIME_DIR=" + open}, true);
    std::string said = nextLine(a);
    // The notice comes before the window's line, so the two are read in this order.
    EXPECT_EQ(said, "pellix: runtime folder " + open +
                        " is open to other users; windows and registered messages stay within this process");
    std::string line = nextLine(a);
    // The refusal does not stop the peer from making a window; it just stays out of reach from
    // here.
    ASSERT_EQ(line.rfind("hwnd ", 0), 0u) << line;
    EXPECT_EQ(FindWindow("Peer Refused", nullptr), nullptr);
    EXPECT_FALSE(IsWindow(parseHandle(line.substr(5))));
    EXPECT_TRUE(std::filesystem::is_empty(open));  // no socket, no table
}

TEST(Foreground, ARequestForAnotherProcesssWindowIsCarriedOutByItsOwner) {
    PeerWindow a("Peer Front");
    // 0 because nobody has asked for the front yet, so the next answer must come from the request
    // between them.
    EXPECT_EQ(SendMessage(a.hwnd, xpeer::kForeground, 0, 0), 0);
    EXPECT_TRUE(SetForegroundWindow(a.hwnd));
    // The peer itself reports its window, which shows that the request was carried out over there.
    EXPECT_EQ(SendMessage(a.hwnd, xpeer::kForeground, 0, 0), LRESULT(reinterpret_cast<uintptr_t>(a.hwnd)));
    EXPECT_EQ(lastForegroundRequest(), nullptr);  // not this process's window
    // Here a UI layer's handler is called; without one the request is recorded.
    RecordingWindow local;
    HWND raised = nullptr;
    auto previous = setForegroundHandler([&](HWND hwnd) { raised = hwnd; });
    EXPECT_TRUE(SetForegroundWindow(local.hwnd()));
    EXPECT_EQ(raised, local.hwnd());
    // Recorded here with a handler installed, too.
    EXPECT_EQ(lastForegroundRequest(), local.hwnd());
    // The handler refers to the local `raised`, so it must be removed before the test returns.
    setForegroundHandler(previous);
    EXPECT_EQ(a.quit(), 0);
    EXPECT_FALSE(SetForegroundWindow(a.hwnd));
}

TEST(InputIdle, ReturnsAfterTheChildsFirstReadFailsWhenItEndsFirstTimesOutWhenItNeverReads) {
    struct Case {
        std::vector<std::string> args;
        uint32_t timeoutMs;
        uint32_t expected;
        // The limits on the time tell a true result from one reached by another way, such as
        // waiting out the timeout.
        std::chrono::milliseconds atLeast, below;
    };
    // The first two cases allow 10000 ms but must end well before that: one when the child first
    // reads its queue, after 300 ms, the other when it exits. The third has to use up its 400 ms.
    const Case cases[] = {
        {{"idle-after", "300"}, 10000, 0, 300ms, 5000ms},
        {{"exit"}, 10000, WAIT_FAILED, 0ms, 2000ms},
        {{"busy"}, 400, WAIT_TIMEOUT, 400ms, 2000ms},
    };
    for (const auto& c : cases) {
        ChildProcess child(XPEER, c.args);
        uint32_t result = 0;
        // The child may not have got far when this begins, so the wait has to cope with a process
        // that is still starting.
        auto took = timed([&] { result = WaitForInputIdle(uint32_t(child.pid()), c.timeoutMs); });
        EXPECT_EQ(result, c.expected) << c.args[0];
        EXPECT_GE(took, c.atLeast) << c.args[0];
        EXPECT_LT(took, c.below) << c.args[0];
        if (c.expected == 0) {
            EXPECT_EQ(nextLine(child), "reading");
            // A timeout of 0 allows no waiting, so success means that the idle state was
            // remembered.
            EXPECT_EQ(WaitForInputIdle(uint32_t(child.pid()), 0), 0u);  // stays idle
        }
    }
    // Process number 0 names no child, and the call fails instead of using up its 100 ms.
    EXPECT_EQ(WaitForInputIdle(0, 100), WAIT_FAILED);
}
