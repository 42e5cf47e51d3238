#pragma once
// What the window of the test peer (xpeer.cpp) answers, shared by the peer and its tests.

#include "messages/MessageNumbers.h"

namespace xpeer {

using platform::UINT;

// As the timer and main programs use them: the main program's handler of the end message sends
// the stopped message back to the timer program's window (lParam) and answers 1 + its answer.
inline constexpr UINT kRecordEnd = 0x802;
inline constexpr UINT kRecordStopped = 0x805;
inline constexpr UINT kSleep = 0x900;       // prints "handling", sleeps wParam ms, answers lParam
inline constexpr UINT kModal = 0x901;       // runs a modal loop for wParam ms, answers 7
inline constexpr UINT kEcho = 0x902;        // answers wParam + lParam
inline constexpr UINT kForeground = 0x904;  // answers the last window asked to come to the front
inline constexpr UINT kCount = 0x905;       // answers how often message wParam came
inline constexpr UINT kSendBack = 0x906;    // posted: sends kEchoBack wParam times to lParam's window,
inline constexpr UINT kEchoBack = 0x907;    //   then posts kSentBack (wParam: the good answers) to it
inline constexpr UINT kSentBack = 0x908;
inline constexpr UINT kQuit = 0x90F;  // with wParam kQuitKey: ends the peer's loop (nothing else does)
inline constexpr platform::WPARAM kQuitKey = 0x5EED5EED5EEDull;

}  // namespace xpeer
