// A second (third, ...) process for the tests of messages between processes, started with a mode:
//   register NAME...            registers the names in this order, prints "NAME=0xC0DE" for each
//   window CLASS CAPTION [--spawn] [--visible] [--plain]
//                               a top-level window (PeerMessages.h) on the main thread; prints
//                               "hwnd 0x..." (and "child PID" of a sleeping child with --spawn,
//                               which inherits whatever is not close-on-exec), then reads its
//                               queue until kQuit; exits 0. --plain: only kEcho, kCount and kQuit
//                               do anything (for fuzzed messages)
//   post HWND COUNT INDEX       posts COUNT times WM_USER + 1 (wParam INDEX, lParam 0..COUNT-1);
//                               prints "posted N failed M"
//   send HWND MESSAGE WPARAM LPARAM
//                               prints "result R ms T" (or "failed ms T")
//   probe HWND CLASS            prints what this process can do to the window: "find=0|1
//                               iswindow=0|1 post=0|1 send=0|1"
//   raw SOCKET                  connects to an endpoint's socket itself, sends a well-formed
//                               info request and prints "answered" or "closed"
//   idle-after MS               sleeps MS ms, prints "reading", then reads its queue for ever
//   busy                        never reads its queue (for a minute)
//   sleep                       sleeps for a minute
//   exit                        ends at once
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "PeerMessages.h"
#include "messages/Frame.h"
#include "messages/Messages.h"

extern char** environ;

using namespace platform;
using namespace xpeer;

namespace {

std::map<UINT, int> counts;
bool quitAsked = false;
bool plain = false;

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::printf("\n");
    std::fflush(stdout);
}

HWND parseHandle(const char* text) {
    return reinterpret_cast<HWND>(uintptr_t(std::strtoull(text, nullptr, 0)));
}

LRESULT peerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message <= 0xFFFF) ++counts[message];  // fuzzed numbers must not grow the table without end
    if (plain && message != kEcho && message != kCount && message != kQuit) return 0;
    switch (message) {
        case kRecordEnd:
            return 1 + SendMessage(reinterpret_cast<HWND>(intptr_t(lParam)), kRecordStopped, 0, 0);
        case kSleep:
            say("handling");
            std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
            return lParam;
        case kModal:
            SetTimer(hwnd, 1, uint32_t(wParam));
            runModalLoop(hwnd);
            return 7;
        case WM_TIMER:
            KillTimer(hwnd, wParam);
            endModalLoop(hwnd, 0);
            return 0;
        case kEcho:
            return LRESULT(wParam + WPARAM(lParam));  // wraps, as fuzzed numbers may
        case kForeground:
            return LRESULT(reinterpret_cast<uintptr_t>(lastForegroundRequest()));
        case kCount:
            return counts[UINT(wParam)];
        case kSendBack: {
            HWND to = reinterpret_cast<HWND>(intptr_t(lParam));
            WPARAM good = 0;
            for (WPARAM i = 0; i < wParam; ++i) {
                LRESULT r = 0;
                if (SendMessageEx(to, kEchoBack, i, 0, &r) && r == LRESULT(i) + 1) ++good;
            }
            PostMessage(to, kSentBack, good, 0);
            return 0;
        }
        case kQuit:
            if (wParam == kQuitKey) {
                quitAsked = true;
                PostQuitMessage(0);
            }
            return 0;
        default:
            return 0;  // not even WM_CLOSE: only kQuit ends the peer, whatever arrives
    }
}

int registerNames(int count, char** names) {
    for (int i = 0; i < count; ++i)
        say("%s=0x%04X", names[i], RegisterWindowMessage(names[i]));
    return 0;
}

int window(const char* className, const char* caption, bool spawnChild, bool visible) {
    HWND hwnd = CreateWindow(className, caption, visible ? WS_VISIBLE : 0, RECT{10, 20, 330, 260}, nullptr,
                             &peerProc);
    if (!hwnd) return 2;
    say("hwnd 0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    if (spawnChild) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return 2;
        self[n] = '\0';
        char mode[] = "sleep";
        char* argv[] = {self, mode, nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) return 2;
        say("child %d", int(child));
    }
    MSG msg;
    for (;;) {
        int got = GetMessage(&msg, nullptr, 0, 0);
        if (got == 0 && quitAsked) break;
        if (got > 0) DispatchMessage(&msg);
    }
    return 0;
}

int post(HWND to, long count, WPARAM index) {
    long failed = 0;
    for (long i = 0; i < count; ++i)
        if (!PostMessage(to, WM_USER + 1, index, i)) ++failed;
    say("posted %ld failed %ld", count - failed, failed);
    return 0;
}

int sendOne(HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
    auto start = std::chrono::steady_clock::now();
    LRESULT result = 0;
    bool ok = SendMessageEx(to, message, wParam, lParam, &result);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (ok)
        say("result %lld ms %lld", static_cast<long long>(result), static_cast<long long>(ms.count()));
    else
        say("failed ms %lld", static_cast<long long>(ms.count()));
    return 0;
}

int probe(HWND hwnd, const char* className) {
    LRESULT result = 0;
    say("find=%d iswindow=%d post=%d send=%d", FindWindow(className, nullptr) != nullptr, IsWindow(hwnd),
        PostMessage(hwnd, kEcho, 1, 2), SendMessageEx(hwnd, kEcho, 1, 2, &result));
    return 0;
}

int raw(const char* path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        say("unreachable");
        return 0;
    }
    platform_impl::wire::Frame f;
    std::memset(&f, 0, sizeof f);
    f.magic = platform_impl::wire::kMagic;
    f.version = platform_impl::wire::kVersion;
    f.kind = platform_impl::wire::kList;
    f.callId = 1;
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::send(fd, &f, sizeof f, MSG_NOSIGNAL);
    char buffer[sizeof f];
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    say(got > 0 ? "answered" : "closed");
    return 0;
}

int idleAfter(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    say("reading");
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // Ends with the test that started it (the child of --spawn must outlive its parent instead).
    if (mode != "sleep") {
        pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) return 1;
    }
    if (mode == "register") return registerNames(argc - 2, argv + 2);
    if (mode == "window" && argc >= 4) {
        bool spawnChild = false, visible = false;
        for (int i = 4; i < argc; ++i) {
            spawnChild |= std::strcmp(argv[i], "--spawn") == 0;
            visible |= std::strcmp(argv[i], "--visible") == 0;
            plain |= std::strcmp(argv[i], "--plain") == 0;
        }
        return window(argv[2], argv[3], spawnChild, visible);
    }
    if (mode == "post" && argc == 5)
        return post(parseHandle(argv[2]), std::atol(argv[3]), std::strtoull(argv[4], nullptr, 0));
    if (mode == "send" && argc == 6)
        return sendOne(parseHandle(argv[2]), UINT(std::strtoul(argv[3], nullptr, 0)),
                       std::strtoull(argv[4], nullptr, 0), std::strtoll(argv[5], nullptr, 0));
    if (mode == "probe" && argc == 4) return probe(parseHandle(argv[2]), argv[3]);
    if (mode == "raw" && argc == 3) return raw(argv[2]);
    if (mode == "idle-after" && argc == 3) return idleAfter(std::atoi(argv[2]));
    if (mode == "busy" || mode == "sleep") {
        // Bounded, so a test that died cannot leave it holding its output for ever.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "exit") return 0;
    std::fprintf(stderr, "xpeer: unknown mode\n");
    return 64;
}
