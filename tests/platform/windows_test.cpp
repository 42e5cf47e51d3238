// Windows and their queues: handles, lookup, state, posting order, filters, destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "messages/Messages.h"
#include "platform/RecordingWindow.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

using namespace platform;
using namespace std::chrono_literals;
using Options = RecordingWindow::Options;

namespace {

// For windows whose messages a test does not need to see: everything gets the default treatment.
LRESULT plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Keeps the order and drops the parameters, so a whole recording can be compared with a plain list
// of numbers.
std::vector<UINT> numbers(const std::vector<RecordingWindow::Message>& messages) {
    std::vector<UINT> out;
    for (const auto& m : messages)
        out.push_back(m.message);
    return out;
}

// Reads and dispatches everything queued now.
void pump() {
    MSG msg;
    // Null window and range 0 to 0 mean no filter. PeekMessage does not block, so the loop ends
    // when the queue is empty.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

}  // namespace

TEST(Windows, CreationSendsCreateAndDestructionGoesParentFirstChildrenWithIt) {
    RecordingWindow parent;
    ASSERT_TRUE(IsWindow(parent.hwnd()));
    EXPECT_EQ(numbers(parent.messages()), std::vector<UINT>{WM_CREATE});
    HWND child =
        CreateWindow("Child", "", WS_CHILD | WS_VISIBLE, RECT{5, 6, 105, 56}, parent.hwnd(), &plainProc);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), parent.hwnd());
    EXPECT_EQ(GetParent(parent.hwnd()), nullptr);
    EXPECT_TRUE(IsWindowVisible(child));
    RECT r;
    // The client rectangle starts at 0,0, so its right and bottom are the size: 105 - 5 = 100 and
    // 56 - 6 = 50.
    ASSERT_TRUE(GetClientRect(child, &r));
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 50);
    // The timer and the post are left pending on purpose, so that destroying the parent has
    // something of the child's to discard.
    SetTimer(child, 1, 10);
    PostMessage(child, WM_USER, 0, 0);

    ASSERT_TRUE(DestroyWindow(parent.hwnd()));
    EXPECT_EQ(numbers(parent.messages()), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(parent.hwnd()));
    EXPECT_FALSE(IsWindow(child));
    // The child went down with its parent, so destroying it again finds no window.
    EXPECT_FALSE(DestroyWindow(child));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // the child's post and timer went with it
}

TEST(Windows, CreateAnswerOfMinusOneFailsAndBadArgumentsGiveNull) {
    // Answering WM_CREATE with -1 vetoes the window, and the caller gets null instead of a handle.
    auto refuse = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
    };
    EXPECT_EQ(CreateWindow("X", "", 0, RECT{}, nullptr, refuse), nullptr);
    EXPECT_EQ(CreateWindow("X", "", 0, RECT{}, nullptr, nullptr), nullptr);
    // A window is made and destroyed to get a handle that was once valid, which is then refused as
    // a parent.
    HWND gone = CreateWindow("X", "", 0, RECT{}, nullptr, &plainProc);
    DestroyWindow(gone);
    EXPECT_EQ(CreateWindow("X", "", WS_CHILD, RECT{}, gone, &plainProc), nullptr);
    // A parent on another thread is refused: children live on their parent's thread.
    RecordingWindow elsewhere(Options().onOwnThread());
    EXPECT_EQ(CreateWindow("X", "", WS_CHILD, RECT{}, elsewhere.hwnd(), &plainProc), nullptr);
}

TEST(Windows, CallsOnAStaleHandleFailCleanly) {
    HWND hwnd = CreateWindow("Stale", "caption", 0, RECT{}, nullptr, &plainProc);
    DestroyWindow(hwnd);
    // Starts non-empty so that the check for "" proves the failing GetWindowText wrote a
    // terminator instead of leaving the buffer alone.
    char text[16] = "x";
    RECT r;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 1, 2));
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 2), 0);
    EXPECT_EQ(SetTimer(hwnd, 1, 100), 0u);
    EXPECT_FALSE(KillTimer(hwnd, 1));
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_FALSE(GetClientRect(hwnd, &r));
    EXPECT_EQ(GetWindowText(hwnd, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), 0u);
    EXPECT_EQ(FindWindow("Stale", nullptr), nullptr);
    // Built by hand: a message read before its window was destroyed could be dispatched like this
    // afterwards.
    MSG msg{hwnd, WM_USER, 0, 0, 0};
    EXPECT_EQ(DispatchMessage(&msg), 0);
    // Handles are not reused: a new window never answers to the old handle.
    HWND next = CreateWindow("Stale", "", 0, RECT{}, nullptr, &plainProc);
    EXPECT_NE(next, hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    DestroyWindow(next);
}

TEST(Windows, FindWindowByClassAndCaptionIgnoringCaseNewestFirstTopLevelOnly) {
    RecordingWindow older(Options().withClass("Halvexa Timer Application 1.0").withCaption("A"));
    RecordingWindow newer(Options().withClass("Halvexa Timer Application 1.0").withCaption("B"));
    // Made last and on another thread. A search by caption "A" matches this one and `older`, and
    // must give this one, so age is compared across threads.
    RecordingWindow other(Options().withClass("Other").withCaption("A").onOwnThread());
    HWND child = CreateWindow("Kid", "K", WS_CHILD, RECT{}, older.hwnd(), &plainProc);
    EXPECT_FALSE(IsWindowVisible(newer.hwnd()));  // hidden windows are found too
    EXPECT_EQ(FindWindow("halvexa timer APPLICATION 1.0", nullptr), newer.hwnd());
    // `newer` has the same class but caption "B", so the caption passes over it and reaches the
    // older window.
    EXPECT_EQ(FindWindow("Halvexa Timer Application 1.0", "a"), older.hwnd());
    EXPECT_EQ(FindWindow(nullptr, "A"), other.hwnd());
    EXPECT_EQ(FindWindow("Kid", nullptr), nullptr);
    // The class has to match as a whole; a leading part is not enough.
    EXPECT_EQ(FindWindow("Halvexa Timer Application", nullptr), nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(other.hwnd(), nullptr), other.threadId());
    // Room for 7 characters and the terminator. The returned length leaves the terminator out: 5
    // for "Other", 7 for the shortened name.
    char name[8];
    EXPECT_EQ(GetClassName(other.hwnd(), name, sizeof name), 5);
    EXPECT_STREQ(name, "Other");
    EXPECT_EQ(GetClassName(older.hwnd(), name, sizeof name), 7);  // cut to the buffer
    EXPECT_STREQ(name, "Halvexa");
    DestroyWindow(child);
}

TEST(Windows, StateChangesSendTheirMessagesOnlyWhenSomethingChanges) {
    RecordingWindow w;
    // Drops the WM_CREATE of the construction, so the indexes used below count from the first
    // change.
    w.clear();
    // The answer is the former visibility: false because the window was hidden, then true. The
    // second call changes nothing and sends nothing.
    EXPECT_FALSE(ShowWindow(w.hwnd(), SW_SHOW));
    EXPECT_TRUE(ShowWindow(w.hwnd(), SW_SHOWNORMAL));
    // The answer tells whether the window was disabled before: false here, true for the call that
    // enables it again.
    EXPECT_FALSE(EnableWindow(w.hwnd(), false));
    EXPECT_FALSE(IsWindowEnabled(w.hwnd()));
    EXPECT_TRUE(EnableWindow(w.hwnd(), true));
    EXPECT_TRUE(MoveWindow(w.hwnd(), 10, 20, 320, 240));
    // The position is the same as in the call before, so this one adds a WM_SIZE without a
    // WM_MOVE. That gives seven messages in all.
    EXPECT_TRUE(MoveWindow(w.hwnd(), 10, 20, 640, 480));
    EXPECT_TRUE(SetWindowText(w.hwnd(), "Caption"));
    auto got = w.messages();
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(numbers(got), (std::vector<UINT>{WM_SHOWWINDOW, WM_ENABLE, WM_ENABLE, WM_MOVE, WM_SIZE, WM_SIZE,
                                               WM_SETTEXT}));
    EXPECT_EQ(got[0].wParam, 1u);
    // WM_MOVE packs x in the low word and y in the high word of lParam.
    EXPECT_EQ(LOWORD(uint64_t(got[3].lParam)), 10u);
    EXPECT_EQ(HIWORD(uint64_t(got[3].lParam)), 20u);
    EXPECT_EQ(got[5].lParam, MAKELPARAM(640, 480));
    RECT r;
    GetWindowRect(w.hwnd(), &r);
    // Left 10 plus width 640.
    EXPECT_EQ(r.right, 650);
    char caption[32];
    EXPECT_EQ(GetWindowText(w.hwnd(), caption, sizeof caption), 7);
    EXPECT_STREQ(caption, "Caption");
    EXPECT_TRUE(setNativeWindowId(w.hwnd(), 0x3a00007));
    EXPECT_EQ(nativeWindowId(w.hwnd()), 0x3a00007u);
}

TEST(Windows, SubclassingReplacesTheProcedureAndCallsTheOldOne) {
    // Static because the replacement procedure must convert to a plain function pointer, and a
    // lambda with captures cannot.
    static WNDPROC previous;
    static std::vector<UINT> seen;
    seen.clear();
    RecordingWindow w;
    w.clear();
    auto sub = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        seen.push_back(m);
        return m == WM_USER + 1 ? 77 : CallWindowProc(previous, h, m, wp, lp);
    };
    // The unary plus turns the lambda into a function pointer. The call returns the procedure it
    // replaced, which the lambda needs before the first message arrives.
    previous = reinterpret_cast<WNDPROC>(
        intptr_t(SetWindowLongPtr(w.hwnd(), GWLP_WNDPROC, LONG_PTR(intptr_t(+sub)))));
    ASSERT_TRUE(previous);
    EXPECT_EQ(SendMessage(w.hwnd(), WM_USER + 1, 0, 0), 77);
    SendMessage(w.hwnd(), WM_USER + 2, 0, 0);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // WM_USER + 1 was answered by the replacement and did not reach the recorder; WM_USER + 2 was
    // passed on.
    EXPECT_EQ(numbers(w.messages()), std::vector<UINT>{WM_USER + 2});
    // Puts the old procedure back before `w` is destroyed, so its closing messages go straight to
    // it.
    SetWindowLongPtr(w.hwnd(), GWLP_WNDPROC, LONG_PTR(intptr_t(previous)));
}

TEST(Queues, PostsArriveInOrderAndPeekByRangeTakesOnlyThatRange) {
    RecordingWindow w;
    // The range messages are mixed in between the others. Each carries its number in wParam and
    // the negated number in lParam, so a lost sign or swapped parameter would show.
    for (UINT m : {WM_USER + 1, WM_USER + 5, WM_USER + 2, WM_USER + 6, WM_USER + 3})
        ASSERT_TRUE(PostMessage(w.hwnd(), m, m, -LPARAM(m)));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 4, 0, 0));
    MSG msg;
    // PM_NOREMOVE leaves the message queued, which is why the loop below still finds WM_USER + 5
    // first.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 6, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    std::vector<UINT> ranged;
    while (PeekMessage(&msg, w.hwnd(), WM_USER + 5, WM_USER + 6, PM_REMOVE))
        ranged.push_back(msg.message);
    EXPECT_EQ(ranged, (std::vector<UINT>{WM_USER + 5, WM_USER + 6}));
    EXPECT_TRUE(
        PeekMessage(&msg, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));  // thread messages only
    EXPECT_EQ(msg.message, WM_USER + 4);
    EXPECT_EQ(msg.hwnd, nullptr);
    // Clears the creation message, so the recording holds just what pump() dispatches.
    w.clear();
    pump();
    auto rest = w.messages();
    EXPECT_EQ(numbers(rest), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    EXPECT_EQ(rest[1].wParam, WM_USER + 2);
    EXPECT_EQ(rest[1].lParam, -LPARAM(WM_USER + 2));
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));  // no such thread
}

TEST(Queues, QuitComesAfterThePostedMessagesWhateverTheFilter) {
    RecordingWindow w;
    PostMessage(w.hwnd(), WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER);
    // WM_QUIT lies outside this range and is delivered all the same. GetMessage answers 0 for it,
    // which ends the usual loop.
    EXPECT_EQ(GetMessage(&msg, nullptr, WM_USER + 10, WM_USER + 20), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    RecordingWindow foreign(Options().onOwnThread());
    // An error is -1, not 0, so a loop that tests for non-zero would go on; the loops in these
    // tests compare with > 0.
    EXPECT_EQ(GetMessage(&msg, foreign.hwnd(), 0, 0), -1);  // not a window of this thread
}

TEST(Queues, DestroyingAWindowWithMessagesQueuedAndPostingAfterwardsIsClean) {
    // Held by pointer so that the window can be destroyed at a chosen moment while the poster is
    // running.
    auto w = std::make_unique<RecordingWindow>();
    HWND hwnd = w->hwnd();
    HWND survivor = CreateWindow("Survivor", "", 0, RECT{}, nullptr, &plainProc);
    // Odd numbers go to the doomed window and even ones to the survivor, 50 each.
    for (int i = 0; i < 100; ++i)
        PostMessage(i % 2 ? hwnd : survivor, WM_USER, WPARAM(i), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread poster([&] {
        while (!stop)
            if (!PostMessage(hwnd, WM_USER, 0, 0)) ++refused;
    });
    std::this_thread::sleep_for(5ms);
    w.reset();  // destroyed with its messages still queued, while another thread posts
    std::this_thread::sleep_for(5ms);
    stop = true;
    poster.join();
    // At least one post came after the destruction and was told so.
    EXPECT_GT(refused.load(), 0);
    int left = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // What was queued for the destroyed window must be gone, including posts that raced with
        // its end.
        EXPECT_EQ(msg.hwnd, survivor);
        ++left;
        EXPECT_EQ(DispatchMessage(&msg), 0);
    }
    EXPECT_EQ(left, 50);
    DestroyWindow(survivor);
}

TEST(Queues, HundredThousandPostsFromEightThreadsArriveExactlyOnceEach) {
    constexpr int kThreads = 8, kEach = 12500;
    // One counter per message, and static because the window procedure cannot capture. Sender 3's
    // message 7 lands at 3 * 12500 + 7 = 37507.
    static std::vector<std::atomic<uint8_t>> seen(kThreads * kEach);
    static std::atomic<int> total{0};
    auto count = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_USER) return DefWindowProc(h, m, wp, lp);
        seen[size_t(wp) * kEach + size_t(lp)].fetch_add(1);
        ++total;
        return 0;
    };
    HWND hwnd = CreateWindow("Counter", "", 0, RECT{}, nullptr, count);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([=] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(PostMessage(hwnd, WM_USER, WPARAM(t), LPARAM(i)));
        });
    // Read while they post: per sender the order must hold too.
    std::vector<int> next(kThreads, 0);
    MSG msg;
    // `total` grows inside DispatchMessage on this same thread, so the condition is up to date
    // before each read and the loop does not block after the last message.
    while (total < kThreads * kEach && GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_USER) {
            // Each sender numbers its messages from 0, so the next number expected from it is the
            // count already read.
            EXPECT_EQ(msg.lParam, next[msg.wParam]++) << "out of order for sender " << msg.wParam;
        }
        DispatchMessage(&msg);
    }
    for (auto& p : posters)
        p.join();
    EXPECT_EQ(total.load(), kThreads * kEach);
    int wrong = 0;
    // A lost message leaves 0 and a repeated one 2 or more; both count as wrong.
    for (auto& s : seen)
        wrong += s.load() != 1;
    EXPECT_EQ(wrong, 0);
    DestroyWindow(hwnd);
}

TEST(Queues, AThreadsWindowsGoWhenTheThreadEnds) {
    HWND hwnd = nullptr;
    HANDLE thread = CreateThread([&] {
        // The window belongs to the worker thread, which returns without destroying it or reading
        // a message.
        hwnd = CreateWindow("Worker", "", 0, RECT{}, nullptr, &plainProc);
        SetTimer(hwnd, 7, 10);
        return 0u;
    });
    // Also makes it sound to read `hwnd` here, as the thread wrote it before it ended.
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_TRUE(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));  // gone by the time the handle is signalled
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(FindWindow("Worker", nullptr), nullptr);
}

TEST(RegisteredMessages, SameNumberForTheSameNameIgnoringCase) {
    UINT a = RegisterWindowMessage("Vantrelle_Qor_Test_Power");
    UINT b = RegisterWindowMessage("Vantrelle_Qor_Test_Channel");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    // Other letter case, same number; the names are otherwise equal.
    EXPECT_EQ(RegisterWindowMessage("VANTRELLE_qor_test_power"), a);
    EXPECT_EQ(RegisterWindowMessage("Vantrelle_Qor_Test_Channel"), b);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    // A name with a non-ASCII byte is compared as bytes.
    EXPECT_NE(RegisterWindowMessage("\xC3\x84name"), RegisterWindowMessage("\xC3\xA4name"));
}
