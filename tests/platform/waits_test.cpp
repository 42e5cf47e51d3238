// Events, waits, sleeps and thread handles on the process clock, real and fake.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "clock/Clock.h"
#include "platform/FakeClock.h"
#include "waits/Event.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Runs `body` on a thread and joins it when it goes.
struct Background {
    template <typename F>
    explicit Background(F body) : thread(std::move(body)) {}
    // The end of a scope is where the body's results become final, since the join waits for the
    // body to return. Tests read those results right after the closing brace, so the body has to
    // be able to end without help from later code.
    ~Background() { thread.join(); }
    std::thread thread;
};

}  // namespace

TEST(Events, ManualStaysSetAutoIsTakenByOneWait) {
    // The first argument picks manual reset, the second the starting state: `manual` begins unset,
    // `automatic` begins set.
    UniqueHandle manual(CreateEvent(true, false)), automatic(CreateEvent(false, true));
    ASSERT_TRUE(manual && automatic);
    // A timeout of 0 turns the wait into a poll that answers at once.
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manual.get()));
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual.get()));
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_TIMEOUT);  // the first wait took it
}

TEST(Events, WaitForAnyGivesTheFirstSignalledAndAllTakesEverythingAtOnce) {
    UniqueHandle a(CreateEvent(false, false)), b(CreateEvent(false, true)), c(CreateEvent(true, true));
    HANDLE handles[] = {a.get(), b.get(), c.get()};
    // Both b and c are set, and the lower index wins: b gives 1 and, being auto-reset, is used up.
    // The same call then finds c at index 2.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, false, 0), WAIT_OBJECT_0 + 2);  // b was taken
    // All: a is not set, so nothing is taken (c stays set, nothing of b)...
    SetEvent(b.get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, true, 0), WAIT_TIMEOUT);
    // This wait shows that the failed wait for all left b set. It also takes b, which is why b
    // must be set again below.
    EXPECT_EQ(WaitForSingleObject(b.get(), 0), WAIT_OBJECT_0);
    // ...and once all are set, one wait takes both auto-reset events.
    SetEvent(a.get());
    SetEvent(b.get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, true, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b.get(), 0), WAIT_TIMEOUT);
}

TEST(Events, BadHandlesFailCleanly) {
    HANDLE event = CreateEvent(true, true);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    HANDLE thread = CreateThread([] { return 0u; });
    EXPECT_FALSE(SetEvent(thread));  // not an event
    // An empty list is an error, not a wait that runs out.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, false, 0), WAIT_FAILED);
    CloseHandle(thread);
}

TEST(Events, ASetEventWakesAWaiterOnAnotherThread) {
    UniqueHandle event(CreateEvent(false, false));
    // 1234 is no wait result, so reading it back means the waiter has not returned yet.
    std::atomic<uint32_t> result{1234};
    {
        Background waiter([&] { result = WaitForSingleObject(event.get(), 10000); });
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(result.load(), 1234u);
        SetEvent(event.get());
    }
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST(Events, AnAutoResetEventReleasesExactlyOneOfManyWaiters) {
    UniqueHandle event(CreateEvent(false, false));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // The pauses of this test add up to about 190 ms, far below the 3000 ms limit, so a
            // waiter that is counted was released by an event and the others are still waiting at
            // the first check.
            if (WaitForSingleObject(event.get(), 3000) == WAIT_OBJECT_0) ++woken;
        });
    std::this_thread::sleep_for(30ms);
    SetEvent(event.get());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(woken.load(), 1);
    // A set on an auto-reset event that is still set adds nothing, so two quick sets could release
    // one waiter. The pause lets each signal be taken first: 1 + 3 releases make 4.
    for (int i = 0; i < 3; ++i)
        SetEvent(event.get()), std::this_thread::sleep_for(20ms);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(FakeClockWaits, TimeoutsEndWhenFakeTimePassesThemNotBefore) {
    FakeClock clock;
    UniqueHandle event(CreateEvent(true, false));
    std::atomic<uint32_t> result{1234};
    uint32_t start = tickCount();
    {
        Background waiter([&] { result = WaitForSingleObject(event.get(), 5000); });
        // The waiter must be blocked before time moves. If it started after the first advance, its
        // 5000 ms would count from the later time and the total below would be wrong.
        ASSERT_TRUE(clock.waitForBlocked(1));
        clock.advance(4999ms);
        // Real time, so that a waiter woken too early gets the chance to store its result and be
        // caught.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(result.load(), 1234u) << "woke before its time";
        clock.advance(1ms);
    }
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    EXPECT_EQ(tickCount() - start, 5000u);
}

TEST(FakeClockWaits, SleepsAndRetryLoopsFollowTheFakeClock) {
    FakeClock clock;
    uint32_t start = tickCount();
    std::atomic<int> attempts{0};
    {
        // A retry loop of 40 x 1000 ms, driven deadline by deadline.
        Background loop([&] {
            for (int i = 0; i < 40; ++i, ++attempts)
                sleepMs(1000);
        });
        // Each advance ends one sleep. The 100 ms bound matters at the end: once the loop thread
        // has finished nothing blocks any more, and the condition on `attempts` must be looked at
        // again.
        while (attempts < 40)
            if (clock.waitForBlocked(1, 100ms)) clock.advanceToNextDeadline();
    }
    EXPECT_EQ(tickCount() - start, 40000u);

    clock.setAutoAdvance(true);  // a sleep now moves the clock itself
    auto realStart = std::chrono::steady_clock::now();
    // 80 x 500 ms adds 40000 to the 40000 already passed, while the real clock must show less than
    // 2 s.
    for (int i = 0; i < 80; ++i)
        sleepMs(500);
    EXPECT_EQ(tickCount() - start, 80000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 2s);
}

TEST(FakeClockWaits, TickCountWrapsAndRemovingTheFakeWakesEveryWait) {
    {
        FakeClock clock(std::chrono::milliseconds(0xFFFFFF00u));
        uint32_t start = tickCount();
        EXPECT_EQ(start, 0xFFFFFF00u);
        // 0xFFFFFF00 + 0x200 passes 32 bits and leaves 0x100. Unsigned subtraction still gives the
        // true distance, 0x200, which is why elapsed time is taken as a difference.
        clock.advance(0x200ms);
        EXPECT_EQ(tickCount(), 0x100u);
        EXPECT_EQ(tickCount() - start, 0x200u);
    }
    // A wait begun on the fake clock goes on in real time once the fake is gone.
    std::atomic<uint32_t> result{1234};
    // Declared before `waiter`, so it is destroyed after the waiter's thread has been joined and
    // the handle stays open for the whole wait.
    UniqueHandle never(CreateEvent(true, false));
    auto clock = std::make_unique<FakeClock>();
    Background waiter([&] { result = WaitForSingleObject(never.get(), 50); });
    ASSERT_TRUE(clock->waitForBlocked(1));
    clock.reset();
    auto end = std::chrono::steady_clock::now() + 5s;
    // Leaves as soon as the sentinel is replaced; the 5 s limit is ample for a wait of 50 ms.
    while (result == 1234u && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(Threads, HandleIsSignalledWithTheExitCodeAndEachHolderClosesItsOwn) {
    UniqueHandle go(CreateEvent(true, false));
    uint32_t tid = 0;
    HANDLE thread = CreateThread(
        [&] {
            // Holding the thread here makes the STILL_ACTIVE and WAIT_TIMEOUT checks below
            // independent of scheduling.
            WaitForSingleObject(go.get(), INFINITE);
            return 42u;
        },
        &tid);
    ASSERT_TRUE(thread);
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, GetCurrentThreadId());
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

    // A library hands its caller a duplicate and closes its own: the caller's stays good.
    HANDLE callers = DuplicateHandle(thread);
    ASSERT_TRUE(callers);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(go.get());
    EXPECT_EQ(WaitForSingleObject(callers, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(callers, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(callers));
    // The exit code could be read after the thread ended, but not once this last handle is closed.
    EXPECT_FALSE(GetExitCodeThread(callers, &code));
}

TEST(Threads, AThreadWhoseHandlesAreAllClosedRunsToItsEnd) {
    std::atomic<bool> ran{false};
    UniqueHandle go(CreateEvent(true, false)), done(CreateEvent(true, false));
    HANDLE doneHandle = done.get(), goHandle = go.get();
    // The handles are captured by value and `ran` by reference. With no thread handle left, `done`
    // is the sign that the thread got through, and it is set after `ran` so that the final check
    // reads the finished value.
    CloseHandle(CreateThread([&, doneHandle, goHandle] {
        WaitForSingleObject(goHandle, INFINITE);
        ran = true;
        SetEvent(doneHandle);
        return 0u;
    }));
    SetEvent(go.get());
    EXPECT_EQ(WaitForSingleObject(done.get(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
}
