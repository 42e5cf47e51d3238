// A program with two top-level windows for the session tests. It prints "init N" (initProcess's
// result), then "ready" once its loop runs, then "<window> <message hex> <wParam>" for every
// WM_QUERYENDSESSION, WM_ENDSESSION, WM_CLOSE and WM_DESTROY, and ends with WM_QUIT's code.
//   modal   the main window runs a modal loop for the dialog when "ready" is printed
//   poll    an outside event loop: poll() on queueEventFd(), then PeekMessage until empty
//   thread  the dialog lives on a thread of its own with its own loop
//   hang    as modal, but the dialog's WM_ENDSESSION never returns
//   none    no window at all
//   late    a thread is started before initProcess
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "messages/Messages.h"
#include "process/SessionEnd.h"

using namespace platform;

namespace {

std::string mode;
HWND mainWindow = nullptr;
HWND dialog = nullptr;

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

LRESULT record(const char* name, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION || message == WM_CLOSE ||
        message == WM_DESTROY) {
        std::printf("%s %04x %llu\n", name, message, static_cast<unsigned long long>(wParam));
        std::fflush(stdout);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        say("ready");
        runModalLoop(dialog);
        say("modal loop ended");
        return 0;
    }
    if (message == WM_QUERYENDSESSION) {
        record("main", hwnd, message, wParam, lParam);
        return 0;  // refuses: the end goes on all the same
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return record("main", hwnd, message, wParam, lParam);
}

LRESULT dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = record("dialog", hwnd, message, wParam, lParam);
    if (message == WM_DESTROY && mode == "thread") PostQuitMessage(0);
    if (message == WM_ENDSESSION && mode == "hang") {
        say("ending");
        while (true)
            pause();
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    mode = argc > 1 ? argv[1] : "modal";
    alarm(10);  // a program that fails to end is ended (SIGALRM), so no test waits for ever
    std::thread early;
    std::atomic<bool> running{false};
    if (mode == "late") {
        early = std::thread([&] {
            running = true;
            usleep(100000);
        });
        while (!running)
            usleep(1000);
    }
    std::printf("init %d\n", initProcess() ? 1 : 0);
    std::fflush(stdout);
    if (early.joinable()) {
        early.join();
        return 0;
    }
    std::thread dialogThread;
    if (mode == "thread") {
        std::atomic<bool> created{false};
        dialogThread = std::thread([&] {
            dialog = CreateWindow("#32770", "dialog", 0, RECT{}, nullptr, &dialogProc);
            created = true;
            MSG msg;
            while (GetMessage(&msg, nullptr, 0, 0) > 0)
                DispatchMessage(&msg);
        });
        while (!created)
            usleep(1000);
        mainWindow = CreateWindow("Main", "main", 0, RECT{}, nullptr, &mainProc);
    } else if (mode != "none") {
        mainWindow = CreateWindow("Main", "main", 0, RECT{}, nullptr, &mainProc);
        dialog = CreateWindow("#32770", "dialog", 0, RECT{}, nullptr, &dialogProc);
    }
    MSG msg{};
    if (mode == "poll") {
        say("ready");
        for (;;) {
            pollfd fd{queueEventFd(), POLLIN, 0};
            poll(&fd, 1, -1);
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    say("loop ended");
                    return int(msg.wParam);
                }
                DispatchMessage(&msg);
            }
        }
    }
    if (mode == "none" || mode == "thread")
        say("ready");
    else
        PostMessage(mainWindow, WM_USER, 0, 0);
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    if (dialogThread.joinable()) dialogThread.join();
    say("loop ended");
    return int(msg.wParam);
}
