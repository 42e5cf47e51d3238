// pellix-msg: lists and finds the windows of this user's programs and posts or sends them messages.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "messages/Messages.h"

using namespace platform;

namespace {

// Printed whole on stdout by --help. The command names have to match the comparisons in main, and
// the exit statuses come from fail (1) and usageError (2), so a change in one place needs the
// other.
constexpr const char* usage = R"(usage: pellix-msg COMMAND ...

  list                          every top-level window of this user's programs, newest first:
                                handle, process id, thread id, visible or hidden, class, caption
  find CLASS [CAPTION]          the handle of the newest top-level window of that class (and
                                caption); names ignore case, hidden windows count
  post TARGET MESSAGE [WPARAM [LPARAM]]
                                post a message (queued by the window's program, not waited for)
  send TARGET MESSAGE [WPARAM [LPARAM]] [--timeout MS]
                                send a message and print the window's answer, waiting until it
                                comes (at most MS milliseconds with --timeout)
  --help                        this text

TARGET is a window handle (0x... or decimal) or, when it is not a number, a class name: the
newest window of that class. MESSAGE is a number (0x801, 2049) or the name of a registered
message (Vantrelle_Qor_Control_Rec). WPARAM and LPARAM are numbers (hex with 0x, LPARAM may be
negative), 0 when left out. Only integer messages travel between programs: those that carry a
pointer (WM_SETTEXT, WM_GETTEXT, WM_COPYDATA, WM_NOTIFY, WM_CREATE) are refused.
Exit status: 0 done, 1 failed (no such window, refused, no answer in time), 2 usage.
)";

// Returns the exit status so that a caller can report and leave in one statement, `return
// fail(...)`. Messages go to stderr, which leaves stdout to the results a script reads.
int fail(const std::string& text) {
    std::fprintf(stderr, "pellix-msg: %s\n", text.c_str());
    return 1;
}

int usageError(const std::string& text) {
    std::fprintf(stderr, "pellix-msg: %s (pellix-msg --help tells more)\n", text.c_str());
    return 2;
}

// The whole text as a number (0x hex or decimal; negative when allowed).
std::optional<uint64_t> number(const std::string& text, bool negative = false) {
    // A minus has to be refused by hand: strtoull accepts "-1" and wraps it to 0xFFFFFFFFFFFFFFFF
    // without an error.
    if (text.empty() || (text[0] == '-' && !negative)) return std::nullopt;
    const char* start = text.c_str();
    char* end = nullptr;
    // strtoll and strtoull set errno on overflow but do not clear it on success, so an older error
    // would otherwise be taken for this one.
    errno = 0;
    // A negative number keeps its two's complement bits: "-1" becomes 0xFFFFFFFFFFFFFFFF, and the
    // cast to LPARAM in parseRequest makes it -1 again.
    uint64_t value = text[0] == '-' ? uint64_t(std::strtoll(start, &end, 0)) : std::strtoull(start, &end, 0);
    // The number must reach the end of the text: "12ab" stops at 'a' and is refused. parseRequest
    // relies on this to tell a number from a class or message name.
    if (errno || *end || end == start) return std::nullopt;
    return value;
}

// The 0x form is one that number() reads back, so a handle printed by list or find can be given as
// TARGET. "0x" and 16 digits need 19 bytes with the NUL.
std::string handleText(HWND hwnd) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}

// Quoted, with \" \\ and \xHH for what is not printable (UTF-8 passes as it is).
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // The bytes are taken unsigned; as plain char, UTF-8 bytes from 0x80 up could be negative and
    // would pass for control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The buffer starts zeroed, so a window that vanished before the call yields an empty string
// rather than stray bytes. captionOf does the same.
std::string classOf(HWND hwnd) {
    char text[256] = {};
    GetClassName(hwnd, text, sizeof text);
    return text;
}

std::string captionOf(HWND hwnd) {
    char text[256] = {};
    GetWindowText(hwnd, text, sizeof text);
    return text;
}

int list() {
    std::vector<HWND> windows;
    // The callback cannot capture, so the vector's address travels through the LPARAM. It only
    // collects handles; the questions about each window are asked after the enumeration.
    EnumWindows(
        [](HWND hwnd, LPARAM into) {
            reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
            // True keeps the enumeration going; false would end it after the first window.
            return true;
        },
        LPARAM(reinterpret_cast<intptr_t>(&windows)));
    for (HWND hwnd : windows) {
        uint32_t pid = 0;
        uint32_t tid = GetWindowThreadProcessId(hwnd, &pid);
        if (!tid) continue;  // gone meanwhile
        // Class and caption may hold blanks and quotes, so both are quoted to keep the six fields
        // of a line apart.
        std::printf("%s %u %u %s %s %s\n", handleText(hwnd).c_str(), pid, tid,
                    IsWindowVisible(hwnd) ? "visible" : "hidden", quoted(classOf(hwnd)).c_str(),
                    quoted(captionOf(hwnd)).c_str());
    }
    return 0;
}

// A null caption lets FindWindow match on the class alone; main passes null when CAPTION was left
// out.
int find(const std::string& className, const char* caption) {
    HWND hwnd = FindWindow(className.c_str(), caption);
    if (!hwnd)
        return fail("no window of class " + quoted(className) +
                    (caption ? " and caption " + quoted(caption) : ""));
    std::printf("%s\n", handleText(hwnd).c_str());
    return 0;
}

// A message for `post` and `send`: its target, number and parameters.
struct Request {
    HWND target = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Empty means waiting without a limit, through SendMessageEx; a value makes send use
    // SendMessageTimeout. It stays empty for post.
    std::optional<uint32_t> timeoutMs;
};

// Returns 0 when `r` is complete, otherwise the exit status of an error already printed. The
// option is picked out first, so --timeout may stand anywhere among the arguments of send; for
// post it is an ordinary argument.
int parseRequest(const std::vector<std::string>& args, bool isSend, Request& r) {
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (isSend && args[i] == "--timeout") {
            auto ms = i + 1 < args.size() ? number(args[i + 1]) : std::nullopt;
            // A missing value arrives here as nullopt, like a malformed one. The largest accepted
            // value is 4294967294, so the cast below loses no bits.
            if (!ms || *ms >= 0xFFFFFFFFull) return usageError("--timeout takes milliseconds");
            r.timeoutMs = uint32_t(*ms);
            ++i;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() < 2 || plain.size() > 4) return usageError("expected TARGET MESSAGE [WPARAM [LPARAM]]");
    // A number wins over a class name, so a class called "1234" cannot be reached by name. A
    // handle is not looked up here; a stale one shows when the message is posted or sent.
    if (auto handle = number(plain[0])) {
        r.target = reinterpret_cast<HWND>(uintptr_t(*handle));
    } else {
        r.target = FindWindow(plain[0].c_str(), nullptr);
        if (!r.target) return fail("no window of class " + quoted(plain[0]));
    }
    if (auto message = number(plain[1])) {
        // Checked before the cast, which would cut 0x100000401 down to 0x401 and address another
        // message.
        if (*message > 0xFFFFFFFFull) return usageError(plain[1] + ": not a message number");
        r.message = UINT(*message);
    } else {
        // Registering a name that is already known returns its existing number, which is how both
        // programs agree on it. A misspelt name is registered too and so raises no error here.
        r.message = RegisterWindowMessage(plain[1]);
        if (!r.message) return fail(plain[1] + ": cannot be registered");
    }
    if (plain.size() > 2) {
        auto w = number(plain[2]);
        if (!w) return usageError(plain[2] + ": WPARAM is not a number");
        r.wParam = *w;
    }
    if (plain.size() > 3) {
        // Only LPARAM may be negative; "-1" as WPARAM is a usage error.
        auto l = number(plain[3], true);
        if (!l) return usageError(plain[3] + ": LPARAM is not a number");
        r.lParam = LPARAM(*l);
    }
    return 0;
}

int post(const std::vector<std::string>& args) {
    Request r;
    if (int status = parseRequest(args, false, r)) return status;
    // Success means the message was queued, not that the window has handled it.
    if (!PostMessage(r.target, r.message, r.wParam, r.lParam))
        return fail("post to " + handleText(r.target) +
                    " failed: no such window, or the message was refused");
    return 0;
}

int send(const std::vector<std::string>& args) {
    Request r;
    if (int status = parseRequest(args, true, r)) return status;
    LRESULT result = 0;
    bool answered = r.timeoutMs ? SendMessageTimeout(r.target, r.message, r.wParam, r.lParam, SMTO_NORMAL,
                                                     *r.timeoutMs, &result)
                                : SendMessageEx(r.target, r.message, r.wParam, r.lParam, &result);
    if (!answered)
        return fail("send to " + handleText(r.target) + " failed: no such window, the message was refused" +
                    (r.timeoutMs ? ", or no answer in time" : ""));
    // The answer is printed signed and does not touch the exit status: a window that answers 0
    // still gives status 0.
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("no command");
    // A copy, because the erase below moves the next argument into args[0] and a reference would
    // then name that one.
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == "list" && args.empty()) return list();
    if (command == "find" && (args.size() == 1 || args.size() == 2))
        return find(args[0], args.size() == 2 ? args[1].c_str() : nullptr);
    if (command == "post") return post(args);
    if (command == "send") return send(args);
    // Reached by list and find only when their argument count was wrong, since the right counts
    // have returned above. post and send count their own arguments in parseRequest.
    if (command == "list" || command == "find") return usageError("wrong arguments for " + command);
    return usageError("unknown command " + command);
}
