// Costs of the message core: a post read and dispatched on one thread, a post from another
// thread, a send answered by another thread's loop, an event handed back and forth, and a post
// and a send to a window of another process (this program started again as that process).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "messages/Messages.h"
#include "waits/Event.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

using namespace platform;

namespace {

// Replying wParam + 1 makes the answer depend on the message sent: a WM_USER with 1 returns 2.
LRESULT answer(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_USER ? LRESULT(wParam) + 1 : DefWindowProc(hwnd, message, wParam, lParam);
}

// A window with a message loop on a thread of its own.
struct LoopWindow {
    // The thread is started in the body, when all members are initialised: tid is declared after
    // thread, and its initialiser would otherwise run beside the new thread's store. The thread
    // stores tid before made, so once the wait below ends both the id and the window are there.
    LoopWindow() {
        std::atomic<HWND> made{nullptr};
        thread = std::thread([&] {
            tid = GetCurrentThreadId();
            made = CreateWindow("Bench", "", 0, RECT{}, nullptr, &answer);
            MSG msg;
            // The comparison with 0 ends the loop on WM_QUIT, which gives 0, and on an error,
            // which gives a negative value.
            while (GetMessage(&msg, nullptr, 0, 0) > 0)
                DispatchMessage(&msg);
            DestroyWindow(made);
        });
        while (!made)
            std::this_thread::yield();
        hwnd = made;
    }
    ~LoopWindow() {
        // The quit message goes to the thread, not to the window; it ends the GetMessage loop so
        // that join can return.
        PostThreadMessage(tid, WM_QUIT, 0, 0);
        thread.join();
    }
    std::thread thread;
    std::atomic<uint32_t> tid{0};
    HWND hwnd = nullptr;
};

void BM_PostAndDispatchOnOneThread(benchmark::State& state) {
    HWND hwnd = CreateWindow("Bench", "", 0, RECT{}, nullptr, &answer);
    MSG msg;
    for (auto _ : state) {
        PostMessage(hwnd, WM_USER, 1, 0);
        // The message was posted by this same thread just before, so a peek finds it without
        // having to wait.
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        benchmark::DoNotOptimize(DispatchMessage(&msg));
    }
    DestroyWindow(hwnd);
}
BENCHMARK(BM_PostAndDispatchOnOneThread);

void BM_PostToAnotherThread(benchmark::State& state) {
    LoopWindow window;
    for (auto _ : state)
        benchmark::DoNotOptimize(PostMessage(window.hwnd, WM_USER, 1, 0));
    SendMessage(window.hwnd, WM_USER, 0, 0);  // all read before the window goes
}
BENCHMARK(BM_PostToAnotherThread);

void BM_SendToAnotherThread(benchmark::State& state) {
    LoopWindow window;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(window.hwnd, WM_USER, 1, 0));
}
// Real time is used because this thread mostly waits for the other's reply, and its own CPU time
// would leave that out.
BENCHMARK(BM_SendToAnotherThread)->UseRealTime();

void BM_EventPingPong(benchmark::State& state) {
    // Nothing in the loops resets the events, so a wait has to consume the signal it returns on;
    // otherwise the two threads would no longer alternate.
    UniqueHandle ping(CreateEvent(false, false)), pong(CreateEvent(false, false));
    HANDLE pingH = ping.get(), pongH = pong.get();
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (WaitForSingleObject(pingH, INFINITE) == WAIT_OBJECT_0 && !stop)
            SetEvent(pongH);
    });
    for (auto _ : state) {
        SetEvent(pingH);
        WaitForSingleObject(pongH, INFINITE);
    }
    // The flag is set before the wake-up: the other thread then sees it and leaves without
    // answering. The other way round it could go back to waiting and join would hang.
    stop = true;
    SetEvent(pingH);
    other.join();
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

// The other process: started with PELLIX_BENCH_PEER set, it runs a window before main and ends.
[[maybe_unused]] const bool peerRun = [] {
    if (!std::getenv("PELLIX_BENCH_PEER")) return false;
    HWND hwnd = CreateWindow("Bench Peer", "", 0, RECT{}, nullptr, &answer);
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    // Output to a pipe is fully buffered, so without the flush the parent would wait for the
    // handle while this process sits in its loop.
    std::fflush(stdout);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    // Ends here so that main, and with it the benchmarks, never runs in the peer.
    std::_Exit(0);
}();

extern "C" char** environ;

// Starts this program again with its standard output on a pipe and reads the window handle from
// it. On failure hwnd stays null, which the benchmarks test before using it.
struct PeerProcess {
    PeerProcess() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char*> env;
        std::string mark = "PELLIX_BENCH_PEER=1";
        // The vector holds pointers, not copies, so mark must live until posix_spawn returns. The
        // list ends with a null pointer, as the call requires.
        env.push_back(mark.data());
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        env.push_back(nullptr);
        // The child still runs this program's image when it resolves the link, so it starts the
        // same binary.
        char self[] = "/proc/self/exe";
        char* argv[] = {self, nullptr};
        if (posix_spawn(&pid, self, &actions, nullptr, argv, env.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end must be closed before the read: if the peer dies or never starts,
        // the read then returns 0 instead of blocking for ever.
        close(fds[1]);
        char line[64] = {};
        // One byte is held back so that the zeroed buffer stays a terminated string for strtoull.
        ssize_t n = read(fds[0], line, sizeof line - 1);
        close(fds[0]);
        if (n > 0) hwnd = reinterpret_cast<HWND>(uintptr_t(std::strtoull(line, nullptr, 10)));
    }
    ~PeerProcess() {
        // A pid of -1 must not reach kill, where it means every process the caller may signal.
        if (pid <= 0) return;
        // The peer's loop is sent no quit message, so it is killed; waitpid then reaps it so that
        // no zombie is left.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    HWND hwnd = nullptr;
};

void BM_PostToAnotherProcess(benchmark::State& state) {
    PeerProcess peer;
    if (!peer.hwnd) return state.SkipWithError("no peer");
    for (auto _ : state)
        benchmark::DoNotOptimize(PostMessage(peer.hwnd, WM_USER, 1, 0));
}
BENCHMARK(BM_PostToAnotherProcess)->UseRealTime();

void BM_SendToAnotherProcess(benchmark::State& state) {
    PeerProcess peer;
    if (!peer.hwnd) return state.SkipWithError("no peer");
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(peer.hwnd, WM_USER, 1, 0));
}
BENCHMARK(BM_SendToAnotherProcess)->UseRealTime();

}  // namespace
