/*
 * Gives the window messages their numbers as constants, which also travel in frames between
 * processes, so both ends must agree on them.
 */
#pragma once
// Message numbers with the values every caller has always used.

#include "messages/WindowTypes.h"

namespace platform {

// Asks for nothing; endModalLoop posts it just to wake a waiting loop.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
// Numbers from here to 0xBFFF stay clear of those RegisterWindowMessage hands out, 0xC000 to
// 0xFFFF.
inline constexpr UINT WM_APP = 0x8000;

// WM_SIZE's wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;

}  // namespace platform
