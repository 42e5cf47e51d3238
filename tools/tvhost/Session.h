#pragma once
// What every subcommand shares: the line printed for each call ("SetChannel(4, 4) = 0 TVAPI_OK"),
// the values read, the first failing call, progress on a terminal, waits that keep the window's
// messages flowing and end early on Ctrl-C, and the host window the picture and messages go to.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>

#include "Options.h"
#include "TvapiHandle.h"
#include "WindowsTypes.h"

namespace tvhost {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;
using tvapi::tag_TVAPI_HANDLE;

// The arguments of a call as printed: numbers as they are, texts quoted.
inline void AppendArg(std::string& s, const char* text) {
    s += '"';
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') s += '\\';
        s += *p;
    }
    s += '"';
}
inline void AppendArg(std::string& s, const std::string& text) {
    AppendArg(s, text.c_str());
}
// A number printed in hexadecimal (message numbers, colours).
struct Hex {
    uint64_t value;
};
inline void AppendArg(std::string& s, Hex h) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(h.value));
    s += text;
}
template <class T>
requires std::is_arithmetic_v<T> || std::is_enum_v<T>
void AppendArg(std::string& s, T value) {
    if constexpr (std::is_enum_v<T>)
        s += std::to_string(static_cast<int64_t>(value));
    else
        s += std::to_string(value);
}
template <class... A>
std::string Args(const A&... a) {
    std::string s;
    bool first = true;
    ((s += first ? "" : ", ", first = false, AppendArg(s, a)), ...);
    return s;
}

// Ctrl-C (and SIGTERM) asked the tool to end; the waits return at once from then on.
bool Interrupted();
void InstallInterruptHandler();

class Session {
  public:
    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Prints the call and its result; a non-zero result is remembered as the failure (the first one
    // stays). `polled`: a call made over and over, printed only with -v or when it fails.
    uint32_t Call(const char* name, const std::string& args, uint32_t code, bool polled = false);
    // A line of values read.
    void Value(const std::string& line);
    // A failure that is not a TV API code (a file that cannot be written, no handle).
    void Fail(const std::string& what);
    // Progress: standard error, only when it is a terminal.
    void Progress(const std::string& line);

    // InitializeTVAPI; false (the failure noted) without a handle.
    bool Open();
    // UnintializeTVAPI, when a handle was obtained.
    void Close();
    tag_TVAPI_HANDLE* Handle() const { return handle_; }

    // Waits `ms`, dispatching the window's messages; false when interrupted.
    bool Wait(uint32_t ms);
    // Dispatches messages until `done` says so or the tool is interrupted (then false).
    bool WaitUntil(const std::function<bool()>& done);
    // The window's messages reach this while set (every message; nothing is answered).
    void OnMessage(std::function<void(UINT, WPARAM, LPARAM)> handler) { handler_ = std::move(handler); }

    // The host's video and notify window.
    HWND Window() const { return window_; }
    const Options& options() const { return options_; }

    // 0 when every call returned 0, else 1, with the failing call named on the last line.
    int Finish();

  private:
    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void makeWindow();
    void showWindow();

    const Options& options_;
    tag_TVAPI_HANDLE* handle_ = nullptr;
    HWND window_ = nullptr;
    void* display_ = nullptr;  // the X display of --show
    uint64_t nativeWindow_ = 0;
    std::function<void(UINT, WPARAM, LPARAM)> handler_;
    std::string failure_;
    bool progressToTerminal_ = false;
};

}  // namespace tvhost
