// Costs of the message core: a post read and dispatched on one thread, a post from another
// thread, a send answered by another thread's loop, and an event handed back and forth.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "messages/Messages.h"
#include "waits/Event.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

using namespace platform;

namespace {

LRESULT answer(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_USER ? LRESULT(wParam) + 1 : DefWindowProc(hwnd, message, wParam, lParam);
}

// A window with a message loop on a thread of its own.
struct LoopWindow {
    LoopWindow() {
        std::atomic<HWND> made{nullptr};
        thread = std::thread([&] {
            tid = GetCurrentThreadId();
            made = CreateWindow("Bench", "", 0, RECT{}, nullptr, &answer);
            MSG msg;
            while (GetMessage(&msg, nullptr, 0, 0) > 0)
                DispatchMessage(&msg);
            DestroyWindow(made);
        });
        while (!made)
            std::this_thread::yield();
        hwnd = made;
    }
    ~LoopWindow() {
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
BENCHMARK(BM_SendToAnotherThread)->UseRealTime();

void BM_EventPingPong(benchmark::State& state) {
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
    stop = true;
    SetEvent(pingH);
    other.join();
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

}  // namespace
