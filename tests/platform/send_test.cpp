// Sent messages between threads: results, ordering against posts, re-entrancy, failures, bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "clock/Clock.h"
#include "messages/Messages.h"
#include "platform/FakeClock.h"
#include "platform/RecordingWindow.h"
#include "waits/Event.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using Options = RecordingWindow::Options;

// Keeps the order of arrival and drops numbers below from, such as the system messages a window
// gets. A caller that cares about timers passes WM_TIMER, which lies below WM_USER.
std::vector<UINT> numbers(const std::vector<RecordingWindow::Message>& messages, UINT from = WM_USER) {
    std::vector<UINT> out;
    for (const auto& m : messages)
        if (m.message >= from) out.push_back(m.message);
    return out;
}

}  // namespace

TEST(Send, OnTheOwnThreadADirectCallAcrossThreadsTheHandlersResultOnItsThread) {
    auto answer = [](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The result shows both parameters: 4 and 2 give 4002, 5 and -7 give 4993. All bits set is
        // -1 as an LRESULT and gives -1000, which a cut to 32 bits would not.
        return m == WM_USER ? LRESULT(w) * 1000 + l : 0;
    };
    // This window belongs to the test's thread, which reads no queue here, so the send has to call
    // the handler directly.
    RecordingWindow local(Options().answering(answer));
    RecordingWindow remote(Options().onOwnThread().answering(answer));
    EXPECT_EQ(SendMessage(local.hwnd(), WM_USER, 4, 2), 4002);
    EXPECT_EQ(SendMessage(remote.hwnd(), WM_USER, 5, -7), 4993);
    EXPECT_EQ(SendMessage(remote.hwnd(), WM_USER, ~0ull, 0), -1000);  // 64-bit parameters travel whole
    auto got = remote.messages(WM_USER);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].threadId, remote.threadId());
    EXPECT_TRUE(got[0].sentFromOtherThread);
    EXPECT_EQ(got[1].wParam, ~0ull);
    EXPECT_FALSE(local.messages(WM_USER)[0].sentFromOtherThread);
}

TEST(Send, ASendIsHandledBeforePostsThatArriveAfterIt) {
    // The receiver is busy while a post, then a send, then another post arrive.
    FakeClock clock;  // only so the test can see the sender blocked in its timed send
    UniqueHandle busy(CreateEvent(true, false)), release(CreateEvent(true, false));
    // The handler captures by value and gets the bare handles, while the UniqueHandles stay the
    // owners. They are declared before the window and so are destroyed after it.
    HANDLE busyH = busy.get(), releaseH = release.get();
    RecordingWindow receiver(
        Options().onOwnThread().answering([=](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER) {
                SetEvent(busyH);
                WaitForSingleObject(releaseH, INFINITE);
            }
            return DefWindowProc(h, m, w, l);
        }));
    PostMessage(receiver.hwnd(), WM_USER, 0, 0);
    // Once busy is set, the receiver is inside its handler, so everything sent or posted from here
    // on has to queue up.
    ASSERT_EQ(WaitForSingleObject(busy.get(), INFINITE), WAIT_OBJECT_0);
    PostMessage(receiver.hwnd(), WM_USER + 1, 0, 0);
    std::thread sender([&] {
        LRESULT r;
        // The fake clock is never advanced in this test, so the 60000 cannot run out.
        EXPECT_TRUE(SendMessageTimeout(receiver.hwnd(), WM_USER + 2, 0, 0, SMTO_NORMAL, 60000, &r));
    });
    ASSERT_TRUE(clock.waitForBlocked(1));  // the send is queued
    PostMessage(receiver.hwnd(), WM_USER + 3, 0, 0);
    SetEvent(release.get());
    sender.join();
    ASSERT_TRUE(receiver.waitFor(WM_USER + 3));
    // The send overtakes WM_USER + 1, which was posted before it, while the two posts keep their
    // own order.
    EXPECT_EQ(numbers(receiver.messages()),
              (std::vector<UINT>{WM_USER, WM_USER + 2, WM_USER + 1, WM_USER + 3}));
}

TEST(Send, TwoThreadsSendingToEachOtherInsideHandlersComplete) {
    // A's handler of WM_USER sends WM_USER + 1 to B, whose handler sends WM_USER + 2 back to A,
    // while B also sends to A at the same moment: every send completes.
    static HWND a, b;
    // The handlers capture nothing and find each other through the static a and b, which are set
    // before any sender starts.
    auto handlerA = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The chain adds up on its way back: A answers WM_USER + 2 with 100, B makes it 110 and A
        // 111. Each thread must handle incoming sends while its own is pending, or the chain would
        // stall.
        if (m == WM_USER) return SendMessage(b, WM_USER + 1, w, l) + 1;
        if (m == WM_USER + 2) return 100;
        return DefWindowProc(h, m, w, l);
    };
    auto handlerB = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 1) return SendMessage(a, WM_USER + 2, w, l) + 10;
        // Passes A's answer on unchanged, so a chain begun at B also ends in 111.
        if (m == WM_USER + 3) return SendMessage(a, WM_USER, w, l);
        return DefWindowProc(h, m, w, l);
    };
    RecordingWindow windowA(Options().onOwnThread().answering(handlerA));
    RecordingWindow windowB(Options().onOwnThread().answering(handlerB));
    a = windowA.hwnd();
    b = windowB.hwnd();
    std::atomic<int> wrong{0};
    std::vector<std::thread> senders;
    // Two threads start at A and two at B. Four times 250 chains, each with one WM_USER + 2, make
    // the 1000 counted at the end.
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) {
                LRESULT r = t % 2 ? SendMessage(a, WM_USER, 0, 0) : SendMessage(b, WM_USER + 3, 0, 0);
                if (r != 111) ++wrong;
            }
        });
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(windowA.count(WM_USER + 2), 1000u);
}

TEST(Send, FailsInBoundedTimeWhenTheTargetThreadEndsOrHasEnded) {
    HWND hwnd = nullptr;
    UniqueHandle created(CreateEvent(true, false)), stop(CreateEvent(true, false));
    HANDLE createdH = created.get(), stopH = stop.get();
    // The window is created inside the thread because it belongs to the thread that creates it.
    // The event orders the write of hwnd before its use by the test.
    UniqueHandle thread(CreateThread([&hwnd, createdH, stopH] {
        hwnd = CreateWindow("Leaving", "", 0, RECT{}, nullptr, &DefWindowProc);
        SetEvent(createdH);
        WaitForSingleObject(stopH, INFINITE);  // never reads its queue, then ends
        return 0u;
    }));
    ASSERT_EQ(WaitForSingleObject(created.get(), 5000), WAIT_OBJECT_0);
    auto start = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    // Starts at 1 so that the 0 expected later can only come from the failed send.
    LRESULT answer = 1;
    std::thread sender([&] {
        answer = SendMessage(hwnd, WM_USER, 0, 0);  // waits: the thread is alive but busy
        done = true;
    });
    // Leaves the send real time to become pending, and shows that it does not give up while the
    // target lives.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(done);
    SetEvent(stop.get());  // the thread ends with the send pending: the send fails
    sender.join();
    EXPECT_EQ(answer, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    LRESULT result = 5;
    // With no time limit, this would hang if the send waited for a thread that is gone. The
    // failure leaves result at 5.
    EXPECT_FALSE(SendMessageTimeout(hwnd, WM_USER, 0, 0, SMTO_NORMAL, INFINITE, &result));  // ended: at once
    EXPECT_EQ(result, 5);
}

TEST(Send, SendMessageTimeoutReturnsAtItsBoundOnTheFakeClock) {
    UniqueHandle release(CreateEvent(true, false));
    HANDLE releaseH = release.get();
    RecordingWindow slow(Options().onOwnThread().answering([=](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER) WaitForSingleObject(releaseH, INFINITE);
        return 9;
    }));
    FakeClock clock;
    // -1 means still waiting, 0 timed out and 1 answered.
    std::atomic<int> outcome{-1};
    std::thread sender([&] {
        LRESULT r = 0;
        outcome = SendMessageTimeout(slow.hwnd(), WM_USER, 0, 0, SMTO_NORMAL, 2000, &r) ? 1 : 0;
    });
    // The clock may move only once the sender is waiting. Otherwise its 2000 ms would start later,
    // and 1999 + 1 would not reach the bound.
    ASSERT_TRUE(clock.waitForBlocked(1));
    clock.advance(1999ms);
    // Real time in which a send that ended too early would show itself.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(outcome.load(), -1);
    clock.advance(1ms);
    sender.join();
    EXPECT_EQ(outcome.load(), 0);
    SetEvent(release.get());  // the late answer is dropped; the window goes on
    LRESULT r = 0;
    // Answered with 9 only after the released handler has returned, which shows that the timed-out
    // send did not block the window for good.
    EXPECT_TRUE(SendMessageTimeout(slow.hwnd(), WM_USER + 1, 0, 0, SMTO_BLOCK, 5000, &r));
    EXPECT_EQ(r, 9);
}

TEST(Send, ReplyMessageLetsTheSenderGoOnAndInSendMessageTellsWhoAsked) {
    UniqueHandle finish(CreateEvent(true, false));
    HANDLE finishH = finish.get();
    static std::atomic<int> replied{-1}, secondReply{-1}, inSend{-1};
    RecordingWindow w(Options().onOwnThread().answering([=](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_USER) return 0;
        // Recorded before the reply, since the message still counts as sent at this point.
        inSend = InSendMessage();
        replied = ReplyMessage(55);
        // The sender can be answered once: this second reply returns false, and neither 66 nor the
        // handler's own 77 reaches it.
        secondReply = ReplyMessage(66);
        WaitForSingleObject(finishH, 10000);  // the sender already has its answer
        return 77;
    }));
    EXPECT_EQ(SendMessage(w.hwnd(), WM_USER, 0, 0), 55);
    SetEvent(finish.get());
    // Also makes sure that all three recorded values are in place before they are checked.
    SendMessage(w.hwnd(), WM_USER + 1, 0, 0);  // handled once the first handler has returned
    EXPECT_EQ(inSend.load(), 1);
    EXPECT_EQ(replied.load(), 1);
    EXPECT_EQ(secondReply.load(), 0);
    // Outside any handler there is no sender, so both calls report false on the test's own thread.
    EXPECT_FALSE(InSendMessage());
    EXPECT_FALSE(ReplyMessage(1));
}

TEST(Send, AThreadJoiningAWorkerThatSendsToItServicesTheSend) {
    RecordingWindow ui(Options().answering(
        [](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT { return m == WM_USER ? LRESULT(w) + 1 : 0; }));
    HWND hwnd = ui.hwnd();
    std::atomic<LRESULT> got{0};
    UniqueHandle worker(CreateThread([&got, hwnd] {
        got = SendMessage(hwnd, WM_USER, 41, 0);
        return 0u;
    }));
    HANDLE h = worker.get();
    // A plain join would deadlock, because the worker waits for an answer only this thread can
    // give. This wait runs the handler, 41 + 1 = 42, and goes on until the worker itself has
    // ended.
    EXPECT_EQ(waitServicingSends(1, &h, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(got.load(), 42);
    EXPECT_EQ(ui.count(WM_USER), 1u);
    MSG msg;
    // The send went straight to the handler and left nothing in the queue.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST(Send, AWaitingSenderHandlesSendsButNotPostsOrTimers) {
    FakeClock clock;
    RecordingWindow self;
    SetTimer(self.hwnd(), 1, 100);
    UniqueHandle release(CreateEvent(true, false));
    HANDLE releaseH = release.get();
    HWND selfH = self.hwnd();
    RecordingWindow peer(Options().onOwnThread().answering([=](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_USER) return 0;
        PostMessage(selfH, WM_USER + 1, 0, 0);
        // The window's thread is itself blocked in its send to the peer. Unless it handles this
        // one while waiting, neither side can go on.
        SendMessage(selfH, WM_USER + 2, 0, 0);
        WaitForSingleObject(releaseH, INFINITE);
        return 1;
    }));
    self.clear();
    // Waits until the nested send has been handled, then makes the 100 ms timer due and leaves a
    // moment for it to be delivered wrongly, all before the outer send may return.
    std::thread releaser([&] {
        self.waitFor(WM_USER + 2, 1, 10s);
        clock.advance(1000ms);  // the timer is due meanwhile
        std::this_thread::sleep_for(20ms);
        SetEvent(release.get());
    });
    EXPECT_EQ(SendMessage(peer.hwnd(), WM_USER, 0, 0), 1);
    releaser.join();
    // Filtering from WM_TIMER up would reveal a timer or post handled during the wait, but only
    // the send appears.
    EXPECT_EQ(numbers(self.messages(), WM_TIMER), std::vector<UINT>{WM_USER + 2});
    MSG msg;
    // Both were held back, not lost: the post comes out first, then the timer that fell due after
    // it.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
}
