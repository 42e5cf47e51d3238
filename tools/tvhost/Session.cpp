/*
 * Runs the host's side of a TV API session: the window, the handle, the printed log and the
 * message loop. Results of API calls pass through Call, which prints them and keeps the first
 * failure for Finish to turn into the exit code. Waiting goes through WaitUntil, which dispatches
 * window messages to Procedure and from there to the handler a subcommand has set. A signal sets
 * one flag that ends the waits, so the subcommands still reach their own stop steps. The window
 * procedure is static and finds its object through gSession, so one Session may exist at a time.
 */
#include "Session.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "Gantrel.h"
#include "ResultNames.h"
#include "clock/Clock.h"
#include "messages/Messages.h"

#include <X11/Xlib.h>

namespace tvhost {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// Setting a sig_atomic_t flag is allowed in a signal handler; printing or calling the TV API is
// not, so the cleanup is left to the loops that poll the flag.
void OnSignal(int) {
    gInterrupted = 1;
}

Session* gSession = nullptr;  // the one session, for the window procedure

// The window's size: the picture of the layout.
void LayoutSize(tvapi::_CAPTURE_MODE layout, int32_t* width, int32_t* height) {
    switch (layout) {
        case tvapi::CAPTURE_MODE_640X480:
            *width = 640, *height = 480;
            break;
        case tvapi::CAPTURE_MODE_720X480:
            *width = 720, *height = 480;
            break;
        case tvapi::CAPTURE_MODE_720X240:
            *width = 640, *height = 240;
            break;
        default:
            *width = 320, *height = 240;
            break;
    }
}

}  // namespace

bool Interrupted() {
    return gInterrupted != 0;
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// gSession is set before the window is made, so messages sent during its creation already find the
// session. Line buffering has to be chosen before the first output to stdout; it lets each step
// show at once even through a pipe.
Session::Session(const Options& options) : options_(options) {
    gSession = this;
    progressToTerminal_ = isatty(STDERR_FILENO) == 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    makeWindow();
}

// The API handle goes first, while the window and the X display it may draw into still exist.
Session::~Session() {
    Close();
    if (window_) platform::DestroyWindow(window_);
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
    gSession = nullptr;
}

LRESULT Session::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages below WM_USER skip the handler, and DefWindowProc answers in either case.
    if (gSession && gSession->handler_ && message >= platform::WM_USER)
        gSession->handler_(message, wParam, lParam);
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

void Session::makeWindow() {
    int32_t width = 0, height = 0;
    LayoutSize(options_.layout, &width, &height);
    window_ = platform::CreateWindow("tvhost", "tvhost", platform::WS_VISIBLE,
                                     platform::RECT{0, 0, width, height}, nullptr, &Session::Procedure);
    if (options_.show) showWindow();
}

// A top-level X window the video renderer draws into; without a display the tool stays headless.
void Session::showWindow() {
    const char* name = std::getenv("DISPLAY");
    if (!window_ || !name || !*name) return;
    Display* x = XOpenDisplay(nullptr);
    if (!x) return;
    platform::RECT r{};
    platform::GetClientRect(window_, &r);
    const ::Window w =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(r.right - r.left),
                            static_cast<unsigned>(r.bottom - r.top), 0, 0, BlackPixel(x, DefaultScreen(x)));
    XStoreName(x, w, "tvhost");
    XMapWindow(x, w);
    // Waits until the server has handled the requests, so the window exists there before its id is
    // passed on.
    XSync(x, False);
    display_ = x;
    nativeWindow_ = w;
    platform::setNativeWindowId(window_, nativeWindow_);
}

uint32_t Session::Call(const char* name, const std::string& args, uint32_t code, bool polled) {
    if (!polled || options_.verbose || code != 0)
        std::printf("%s(%s) = %u %s\n", name, args.c_str(), code, ResultName(code));
    // Later failures are often consequences of the first, so the first one stays.
    if (code != 0 && failure_.empty())
        failure_ = std::string(name) + " returned " + std::to_string(code) + " " + ResultName(code);
    return code;
}

void Session::Value(const std::string& line) {
    std::printf("%s\n", line.c_str());
}

void Session::Fail(const std::string& what) {
    std::printf("%s\n", what.c_str());
    if (failure_.empty()) failure_ = what;
}

void Session::Progress(const std::string& line) {
    if (progressToTerminal_) std::fprintf(stderr, "\r%s\033[K", line.c_str());
}

bool Session::Open() {
    handle_ = tvapi::InitializeTVAPI();
    std::printf("InitializeTVAPI() = %s\n", handle_ ? "handle" : "null");
    if (!handle_) Fail("InitializeTVAPI gave no handle");
    return handle_ != nullptr;
}

void Session::Close() {
    if (!handle_) return;
    // A handle that could not be freed is kept: Finish sees it and returns 1, and the destructor
    // tries once more.
    if (Call("UnintializeTVAPI", "", tvapi::UnintializeTVAPI(handle_)) == 0) handle_ = nullptr;
}

bool Session::Wait(uint32_t ms) {
    const uint32_t start = platform::tickCount();
    return WaitUntil([&] { return platform::tickCount() - start >= ms; });
}

bool Session::WaitUntil(const std::function<bool()>& done) {
    while (!Interrupted()) {
        platform::MSG msg;
        // The queue is drained before done is asked, so even Wait(0) delivers what is pending.
        while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE))
            platform::DispatchMessage(&msg);
        if (done()) return true;
        platform::MsgWaitForMultipleObjects(0, nullptr, 20, platform::QS_ALLINPUT);
    }
    return false;
}

int Session::Finish() {
    Close();
    if (handle_) return 1;  // the handle could not be freed: already named
    if (Interrupted() && failure_.empty()) failure_ = "interrupted";
    if (failure_.empty()) return 0;
    std::printf("tvhost: failed: %s\n", failure_.c_str());
    return 1;
}

}  // namespace tvhost
