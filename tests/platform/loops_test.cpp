// Nested (modal) loops and another event loop on the queue's descriptor.
#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "messages/Messages.h"
#include "platform/FakeClock.h"
#include "platform/RecordingWindow.h"
#include "waits/Thread.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using Options = RecordingWindow::Options;

// A timeout of 0 makes poll look and return at once, so this asks for the state now and reads
// nothing from the descriptor.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

}  // namespace

// The main thread stays inside its WM_USER handler while the modal loop there serves the other
// thread's messages. The 17 posted with WM_USER + 1 goes to endModalLoop, comes back from
// runModalLoop and so becomes the answer to the outer SendMessage.
TEST(ModalLoops, ANestedLoopDispatchesPostsAndSendsAndReturnsWhatEndsIt) {
    // Static, so that the lambda can use it without a capture, and one message's handler can end
    // the loop that another one started.
    static HWND dialog;
    RecordingWindow owner(Options().answering([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) {  // a handler that runs a modal loop, as a dialog does
            dialog = CreateWindow("#32770", "Dialog", 0, RECT{}, nullptr, &DefWindowProc);
            LRESULT r = runModalLoop(dialog);
            DestroyWindow(dialog);
            return r;
        }
        if (m == WM_USER + 1) endModalLoop(dialog, LRESULT(w));
        return DefWindowProc(h, m, w, l);
    }));
    HWND hwnd = owner.hwnd();
    std::thread other([hwnd] {
        // The window appears a moment before its loop runs. That is early enough, since the
        // messages wait in the queue until the loop takes them.
        while (!FindWindow("#32770", nullptr))
            std::this_thread::sleep_for(1ms);
        PostMessage(hwnd, WM_USER + 2, 0, 0);
        // Returns only when the loop has had it answered, so the message that ends the loop is
        // posted after that.
        EXPECT_EQ(SendMessage(hwnd, WM_USER + 3, 0, 0), 0);  // answered from inside the modal loop
        PostMessage(hwnd, WM_USER + 1, 17, 0);               // ends it
    });
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 17);
    other.join();
    EXPECT_EQ(owner.count(WM_USER + 2), 1u);
    EXPECT_EQ(owner.count(WM_USER + 3), 1u);

    // Ended from another thread while the loop waits; and WM_QUIT ends it and stays for the outer loop.
    HWND box = CreateWindow("#32770", "Box", 0, RECT{}, nullptr, &DefWindowProc);
    // The pause lets the main thread enter its loop first, because endModalLoop returns false when
    // no loop runs for the window.
    std::thread ender([box] {
        std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(endModalLoop(box, 4));
    });
    EXPECT_EQ(runModalLoop(box), 4);
    ender.join();
    EXPECT_FALSE(endModalLoop(box, 5));  // none runs now
    PostQuitMessage(2);
    // A quit gives -1, not the quit code. The code 2 is still there for the GetMessage below,
    // which returns 0 for WM_QUIT.
    EXPECT_EQ(runModalLoop(box), -1);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 2u);
    DestroyWindow(box);
}

// Nobody calls endModalLoop here, so the loop has no result to pass on and returns -1, as it does
// for a quit.
TEST(ModalLoops, DestroyingTheLoopsWindowEndsIt) {
    HWND box = CreateWindow("#32770", "Box", 0, RECT{}, nullptr, &DefWindowProc);
    PostMessage(box, WM_CLOSE, 0, 0);  // DefWindowProc destroys it
    EXPECT_EQ(runModalLoop(box), -1);
    EXPECT_FALSE(IsWindow(box));
}

TEST(EventDescriptor, ReadableWhileSomethingIsThereOrATimerIsDueUntilAReadFindsNothing) {
    FakeClock clock;
    RecordingWindow w;
    int fd = queueEventFd();
    MSG msg;
    // The queue belongs to the thread, which other tests use too. Anything left in it would make
    // the first check fail.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {  // what earlier tests left
    }
    EXPECT_FALSE(readable(fd));
    PostMessage(w.hwnd(), WM_USER, 0, 0);
    PostMessage(w.hwnd(), WM_USER, 1, 0);
    EXPECT_TRUE(readable(fd));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(readable(fd)) << "one message is left";
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // This empty read is the step that makes the descriptor unreadable again.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(readable(fd));
    SetTimer(w.hwnd(), 1, 100);
    EXPECT_FALSE(readable(fd));
    clock.advance(100ms);
    EXPECT_TRUE(readable(fd));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(readable(fd));
    // The timer fired at 100 ms and is next due at 200, so at 199 nothing is ready.
    clock.advance(99ms);
    EXPECT_FALSE(readable(fd)) << "the next one is not due yet";
}

TEST(EventDescriptor, RealClockTimersMakeItReadable) {
    RecordingWindow w;
    SetTimer(w.hwnd(), 1, 30);
    pollfd p{queueEventFd(), POLLIN, 0};
    // The 5000 ms are only an upper limit: poll returns as soon as the 30 ms timer makes the
    // descriptor readable.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    KillTimer(w.hwnd(), 1);
}

namespace {

// Owns a private context and its loop. The context must be declared first, since members are
// initialised in that order and the loop is made from it.
struct GlibLoop {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, false);
    ~GlibLoop() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

// Empties the queue on each wake-up, because the descriptor stays readable until a read finds
// nothing. Sent messages are answered within PeekMessage, and G_SOURCE_CONTINUE keeps the source
// attached for the next wake-up.
gboolean onQueue(gint, GIOCondition, gpointer) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    return G_SOURCE_CONTINUE;
}

}  // namespace

TEST(EventDescriptor, AGlibMainLoopWakesForAPostAndASendAndDispatchesThem) {
    GlibLoop glib;
    static GMainLoop* loop;
    loop = glib.loop;
    RecordingWindow w(Options().answering([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 1) g_main_loop_quit(loop);
        return m == WM_USER ? 8 : DefWindowProc(h, m, wp, lp);
    }));
    GSource* source = g_unix_fd_source_new(queueEventFd(), G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(onQueue), nullptr, nullptr);
    g_source_attach(source, glib.context);
    HWND hwnd = w.hwnd();
    std::thread other([hwnd] {
        std::this_thread::sleep_for(20ms);  // the loop is asleep in poll by now
        EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 8);
        // Posted after the send has returned, so the loop cannot quit before the send is answered.
        PostMessage(hwnd, WM_USER + 1, 0, 0);
    });
    g_main_loop_run(glib.loop);
    other.join();
    // Destroying detaches the source from the context, and the unref then drops the reference that
    // this test got when creating it.
    g_source_destroy(source);
    g_source_unref(source);
    EXPECT_EQ(w.count(WM_USER), 1u);
    EXPECT_EQ(w.count(WM_USER + 1), 1u);
    EXPECT_EQ(w.messages(WM_USER + 1)[0].threadId, GetCurrentThreadId());
}
