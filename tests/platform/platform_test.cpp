/*
 * Tests the platform layer's semaphore, message box, tick clock and CPU feature query through
 * their public calls, with no display or person needed. The semaphore is driven to both ends of
 * its count and made to fail on request through SemaphoreFaults. Message boxes end up on stderr,
 * which the tests capture, or in a MessageRecorder while one is in scope. The tick source and the
 * environment belong to the whole process, so a test that replaces them puts them back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "clock/Clock.h"
#include "cpu/CpuFeatures.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/SemaphoreFaults.h"
#include "semaphore/Semaphore.h"

using namespace platform;

TEST(Semaphore, CountsUpToItsMaximumAndRefusesMore) {
    auto s = Semaphore::create(1, 2);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->release());
    EXPECT_FALSE(s->release());  // would pass the maximum
    EXPECT_EQ(s->count(), 2u);
    EXPECT_EQ(s->wait(0), WaitResult::Signaled);
    EXPECT_EQ(s->wait(0), WaitResult::Signaled);
    EXPECT_EQ(s->wait(10), WaitResult::Timeout);
}

TEST(Semaphore, RejectsBadCountsAndProvokedFailures) {
    EXPECT_FALSE(Semaphore::create(3, 2));
    EXPECT_FALSE(Semaphore::create(0, 0));
    // The same arguments fail and then succeed, which shows that the armed failure is used up by
    // one creation.
    SemaphoreFaults::failNextCreations(1);
    EXPECT_FALSE(Semaphore::create(0, 1024));
    EXPECT_TRUE(Semaphore::create(0, 1024));

    auto s = Semaphore::create(1, 1024);
    SemaphoreFaults::failNextWaits(1);
    EXPECT_EQ(s->wait(), WaitResult::Failed);
    EXPECT_EQ(s->wait(), WaitResult::Signaled);  // the unit was not taken by the failed wait
    SemaphoreFaults::reset();
}

TEST(Semaphore, ReleaseWakesABlockedWaiter) {
    auto s = Semaphore::create(0, 1024);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_EQ(s->wait(), WaitResult::Signaled);
        woke = true;
    });
    // Gives the waiter time to block. A slow waiter does no harm, because the released unit stays
    // in the count until it is taken.
    sleepMs(20);
    EXPECT_FALSE(woke);
    s->release();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(MessageBox, DefaultPresenterWritesCaptionAndTextToStderrWithoutBlocking) {
    testing::internal::CaptureStderr();
    int answer = messageBox("Stage", "Something failed.", MB_ICONWARNING);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Stage] Something failed.\n");
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(messageBox("Q", "Sure?", MB_YESNO), IDYES);
}

TEST(MessageBox, HeadlessAnswerIsTheDefaultButtonTheStyleNames) {
    // The style names a button by position in its own row: MB_YESNOCANCEL with MB_DEFBUTTON2 is
    // the second of Yes, No, Cancel, hence IDNO. A position the row lacks falls back to the first
    // button.
    struct Case {
        uint32_t style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},  // past the last button: the first
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},  // an unattended program must get No
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_CANCELTRYCONTINUE, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDTRYAGAIN},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultAnswer(c.style), c.answer) << std::hex << c.style;
        testing::internal::CaptureStderr();
        EXPECT_EQ(messageBox("Q", "?", c.style), c.answer) << std::hex << c.style;
        testing::internal::GetCapturedStderr();
    }
    MessageRecorder recorder;
    EXPECT_EQ(messageBox("Q", "Delete?", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST(MessageBox, RecorderSeesExactTextsAndRestoresThePreviousPresenter) {
    {
        MessageRecorder recorder;
        messageBox("A", "first", MB_OK);
        messageBox("B", "second", MB_ICONWARNING | MB_TOPMOST);
        ASSERT_EQ(recorder.boxes().size(), 2u);
        EXPECT_EQ(recorder.boxes()[1].caption, "B");
        EXPECT_EQ(recorder.boxes()[1].style, uint32_t(MB_ICONWARNING | MB_TOPMOST));
        EXPECT_TRUE(recorder.contains("first"));
    }
    testing::internal::CaptureStderr();
    messageBox("C", "after", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[C] after\n");
}

TEST(Clock, FakeTickSourceWrapsLikeAU32) {
    uint32_t now = 0xFFFFFFF0u;
    setTickSource([&] { return now; });
    uint32_t start = tickCount();
    // 0xFFFFFFF0 + 0x20 becomes 0x10, and 0x10 - 0xFFFFFFF0 in unsigned arithmetic is 0x20 again,
    // so elapsed times survive the wrap.
    now += 0x20;  // wraps
    EXPECT_EQ(tickCount() - start, 0x20u);
    // The fake source refers to the local variable now, so it has to be gone before this test
    // returns.
    setTickSource({});
    uint32_t a = tickCount();
    sleepMs(15);
    // Asks for 10 of the 15 ms slept, which leaves room for a coarse tick.
    EXPECT_GE(tickCount() - a, 10u);
}

TEST(CpuFeatures, X86_64BaselineAndForcedScalar) {
    const auto& f = cpuFeatures();
    EXPECT_TRUE(f.mmx && f.sse && f.sse2);  // every x86-64 processor has them
    setenv("QUENMARK_NOSIMD", "1", 1);
    EXPECT_FALSE(simdFeatures().sse2);
    // The value counts, not the mere presence of the variable: "0" leaves the detected features as
    // they are.
    setenv("QUENMARK_NOSIMD", "0", 1);
    EXPECT_EQ(simdFeatures().sse2, f.sse2);
    unsetenv("QUENMARK_NOSIMD");
}
