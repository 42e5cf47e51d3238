// Window timers and waits on the queue, on the fake and on the real clock.
#include <gtest/gtest.h>

#include <thread>

#include "clock/Clock.h"
#include "messages/Messages.h"
#include "platform/FakeClock.h"
#include "platform/RecordingWindow.h"
#include "waits/Event.h"
#include "waits/Wait.h"

using namespace platform;
using namespace std::chrono_literals;
using Options = RecordingWindow::Options;

namespace {

// The timer ids handed out by reading the queue until it is empty.
std::vector<UINT_PTR> readTimers() {
    std::vector<UINT_PTR> ids;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_TIMER) ids.push_back(msg.wParam);
    return ids;
}

}  // namespace

TEST(Timers, ALateReaderGetsOneTimerMessageNeverABacklog) {
    FakeClock clock;
    RecordingWindow w;
    ASSERT_EQ(SetTimer(w.hwnd(), 7, 100), 7u);
    EXPECT_TRUE(readTimers().empty());
    clock.advance(99ms);
    EXPECT_TRUE(readTimers().empty());
    clock.advance(1ms);
    EXPECT_EQ(readTimers(), std::vector<UINT_PTR>{7});
    clock.advance(1000ms);
    EXPECT_EQ(readTimers(), std::vector<UINT_PTR>{7});  // one per read, not ten
    EXPECT_TRUE(readTimers().empty());
    clock.advance(100ms);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));  // looking leaves it due
    EXPECT_EQ(msg.hwnd, w.hwnd());
    EXPECT_EQ(readTimers(), std::vector<UINT_PTR>{7});
    ASSERT_TRUE(KillTimer(w.hwnd(), 7));
    EXPECT_FALSE(KillTimer(w.hwnd(), 7));
    clock.advance(1000ms);
    EXPECT_TRUE(readTimers().empty());
}

TEST(Timers, EachTimerByWindowAndIdKeepsItsOwnPeriodAndSettingAgainRestartsIt) {
    FakeClock clock;
    RecordingWindow a, b;
    SetTimer(a.hwnd(), 1, 300);
    SetTimer(a.hwnd(), 2, 1000);
    SetTimer(b.hwnd(), 1, 500);
    std::vector<std::pair<HWND, UINT_PTR>> fired;
    for (int step = 0; step < 10; ++step) {
        clock.advance(100ms);
        MSG msg;
        while (PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
            fired.emplace_back(msg.hwnd, msg.wParam);
    }
    auto count = [&](HWND h, UINT_PTR id) {
        return std::count(fired.begin(), fired.end(), std::make_pair(h, id));
    };
    EXPECT_EQ(count(a.hwnd(), 1), 3);
    EXPECT_EQ(count(a.hwnd(), 2), 1);
    EXPECT_EQ(count(b.hwnd(), 1), 2);
    // Setting an id again replaces its period and starts it anew.
    SetTimer(b.hwnd(), 1, 2000);
    clock.advance(1999ms);
    readTimers();
    SetTimer(a.hwnd(), 1, USER_TIMER_MAXIMUM);
    KillTimer(a.hwnd(), 2);
    EXPECT_TRUE(readTimers().empty());
    clock.advance(1ms);
    EXPECT_EQ(readTimers(), std::vector<UINT_PTR>{1});
    // A period below the minimum is held to it; id 0 is refused.
    SetTimer(a.hwnd(), 3, 0);
    clock.advance(9ms);
    EXPECT_TRUE(readTimers().empty());
    clock.advance(1ms);
    EXPECT_EQ(readTimers(), std::vector<UINT_PTR>{3});
    EXPECT_EQ(SetTimer(a.hwnd(), 0, 100), 0u);
}

TEST(Timers, ATimerOfADestroyedWindowNeverFires) {
    FakeClock clock;
    auto w = std::make_unique<RecordingWindow>();
    SetTimer(w->hwnd(), 1, 100);
    clock.advance(200ms);  // due, not yet read
    w.reset();
    clock.advance(1000ms);
    EXPECT_TRUE(readTimers().empty());
}

TEST(Timers, GetMessageSleepsUntilTheNextTimerOfTheFakeClock) {
    FakeClock clock;
    RecordingWindow w(Options().onOwnThread());
    // Set from another thread: the owner's loop must pick up the new due time.
    ASSERT_EQ(SetTimer(w.hwnd(), 5, 3000), 5u);
    ASSERT_TRUE(clock.waitForBlocked(1));
    EXPECT_EQ(manualClockWaits().nextDeadline, clock.now() + 3000ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(w.count(WM_TIMER), 0u);
    uint32_t start = tickCount();
    ASSERT_TRUE(clock.advanceToNextDeadline());
    auto got = w.waitFor(WM_TIMER);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->wParam, 5u);
    EXPECT_EQ(tickCount() - start, 3000u);
}

TEST(Timers, RealClockTimerFiresAndWakesAnOwnLoop) {
    RecordingWindow w;
    SetTimer(w.hwnd(), 9, 20);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(w.waitFor(WM_TIMER, 2, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 35ms);
    KillTimer(w.hwnd(), 9);
}

TEST(QueueWaits, MsgWaitWakesForObjectsForTheMaskedKindsAndTimesOut) {
    FakeClock clock;
    RecordingWindow w;
    UniqueHandle event(CreateEvent(false, false));
    HANDLE h = event.get();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    PostMessage(w.hwnd(), WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);  // a post is not a send
    SetEvent(h);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, 0, QS_ALLINPUT), WAIT_OBJECT_0);  // objects come first
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);

    // The wait itself follows the fake clock, and a due timer ends it under QS_TIMER.
    SetTimer(w.hwnd(), 1, 500);
    std::thread driver([&] {
        clock.waitForBlocked(1);
        clock.advance(500ms);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, 10000, QS_TIMER), WAIT_OBJECT_0 + 1);
    driver.join();
    std::thread later([&] {
        clock.waitForBlocked(1);
        clock.advance(8000ms);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, 8000, QS_POSTMESSAGE), WAIT_TIMEOUT);
    later.join();
    HANDLE closed = CreateEvent(true, true);
    CloseHandle(closed);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &closed, 0, QS_ALLINPUT), WAIT_FAILED);
}
