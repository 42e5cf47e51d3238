// WM_TIMECHANGE from the system: a set clock (the clock timer cancelled) and a new zone file.
#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include <fcntl.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "clock/TimeChange.h"
#include "messages/Messages.h"
#include "platform/RecordingWindow.h"
#include "support/TempDir.h"

using namespace platform;
using testsupport::TempDir;
using namespace std::chrono_literals;

namespace {

// The clock timer is an eventfd the test makes readable; reading it then gives ECANCELED, as
// the kernel's timer does once the clock is set.
std::atomic<int> fakeTimer{-1};
std::atomic<int> arms{0};
std::atomic<int> armFlags{0};

int fakeTimerCreate(int, int) {
    fakeTimer = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fakeTimer;
}
int fakeTimerSet(int fd, int flags, const itimerspec*, itimerspec*) {
    if (fd != fakeTimer) return -1;
    ++arms;
    armFlags = flags;
    return 0;
}
ssize_t fakeRead(int fd, void* buffer, size_t size) {
    if (fd != fakeTimer) return ::read(fd, buffer, size);
    uint64_t count;
    if (::read(fd, &count, sizeof count) < 0) return -1;  // EAGAIN: nothing more
    errno = ECANCELED;
    return -1;
}

void clockSet() {
    uint64_t one = 1;
    ASSERT_EQ(write(fakeTimer, &one, sizeof one), ssize_t(sizeof one));
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

class TimeChangeWatch : public testing::Test {
  protected:
    void SetUp() override {
        system_.timerfdCreate = fakeTimerCreate;
        system_.timerfdSetTime = fakeTimerSet;
        system_.read = fakeRead;
        system_.zoneFile = dir_.file("localtime");
        writeFile(system_.zoneFile, "old");
        arms = 0;
    }
    void TearDown() override {
        stopWatchingTimeChanges();
        fakeTimer = -1;
    }
    // Reads messages for a while, so that one too many would be seen.
    void settle(RecordingWindow& w, size_t expected) { w.waitFor(WM_TIMECHANGE, expected + 1, 100ms); }

    TempDir dir_;
    TimeChangeSystem system_;
};

}  // namespace

TEST_F(TimeChangeWatch, ASetClockPostsOneTimeChangeAndReArms) {
    RecordingWindow top, other;
    ASSERT_TRUE(watchTimeChanges(system_));
    EXPECT_TRUE(watchTimeChanges(system_));  // once per thread
    EXPECT_EQ(arms, 1);
    EXPECT_EQ(armFlags, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET);

    clockSet();
    ASSERT_TRUE(top.waitFor(WM_TIMECHANGE, 1, 5s));
    settle(top, 1);
    EXPECT_EQ(top.count(WM_TIMECHANGE), 1u);
    EXPECT_EQ(other.count(WM_TIMECHANGE), 1u);
    EXPECT_EQ(arms, 2);

    clockSet();  // the re-armed watch sees the next one
    ASSERT_TRUE(top.waitFor(WM_TIMECHANGE, 2, 5s));
    settle(top, 2);
    EXPECT_EQ(top.count(WM_TIMECHANGE), 2u);
    EXPECT_EQ(arms, 3);
}

TEST_F(TimeChangeWatch, ANewZoneFilePostsOneTimeChangeAndOtherFilesNone) {
    RecordingWindow w;
    ASSERT_TRUE(watchTimeChanges(system_));
    writeFile(dir_.file("adjtime"), "0.0 0 0.0\n0\nLOCAL\n");
    settle(w, 0);
    EXPECT_EQ(w.count(WM_TIMECHANGE), 0u);

    // How a zone is changed: a new link or file renamed over the old one.
    writeFile(dir_.file("localtime.new"), "new");
    ASSERT_EQ(std::rename(dir_.file("localtime.new").c_str(), system_.zoneFile.c_str()), 0);
    ASSERT_TRUE(w.waitFor(WM_TIMECHANGE, 1, 5s));
    settle(w, 1);
    EXPECT_EQ(w.count(WM_TIMECHANGE), 1u);

    writeFile(dir_.file("localtime.new"), "newer");
    ASSERT_EQ(std::rename(dir_.file("localtime.new").c_str(), system_.zoneFile.c_str()), 0);
    ASSERT_TRUE(w.waitFor(WM_TIMECHANGE, 2, 5s));
    EXPECT_EQ(arms, 1);  // the clock watch was not touched
}

TEST_F(TimeChangeWatch, StoppingEndsTheWatchAndAZoneAloneStillWatches) {
    RecordingWindow w;
    ASSERT_TRUE(watchTimeChanges(system_));
    const int timer = fakeTimer;
    stopWatchingTimeChanges();
    EXPECT_EQ(fcntl(timer, F_GETFD), -1);  // closed
    fakeTimer = -1;
    // Without a clock timer the zone is watched still.
    system_.timerfdCreate = [](int, int) {
        errno = EMFILE;
        return -1;
    };
    ASSERT_TRUE(watchTimeChanges(system_));
    writeFile(system_.zoneFile, "rewritten");
    EXPECT_TRUE(w.waitFor(WM_TIMECHANGE, 1, 5s));
}
