#pragma once
// The end of the session as window messages. A desktop session (or a terminal, or a service
// manager) stops its programs with SIGTERM, SIGHUP or SIGINT; here that becomes what a program
// was written against: every top-level window of the process is sent WM_QUERYENDSESSION (its
// answer delays nothing), then WM_ENDSESSION with wParam TRUE, and is then posted WM_CLOSE, so the
// program leaves its message loop and ends through its ordinary destroy path. The windows are
// taken newest first, so a dialog running a modal loop closes before the window that runs it.
// The messages come as sent from outside, handled wherever the window's thread reads messages,
// also inside modal loops. A process without a top-level window is posted WM_QUIT instead. A
// second such signal during that ends the process at once, killed by that signal.

#include "messages/WindowTypes.h"

namespace platform {

inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_ENDSESSION = 0x0016;

// The first call of every program with a message loop, on the thread that runs it (the UI
// thread), before any other thread starts (GStreamer, a receiver, a worker): it blocks the three
// signals, which every later thread inherits, and adds a signal descriptor to the UI thread's
// message wait (GetMessage, modal loops, PeekMessage, queueEventFd() for another event loop).
// Children started by startProgram get an empty mask again. False (and a line on standard
// error) when a thread started earlier could still take the signals; it is set up all the same.
// A second call does nothing and gives true.
bool initProcess();

}  // namespace platform
