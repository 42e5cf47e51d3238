// The wall clock, local time, and how the fake clock moves wall time beside boot time.
#include <gtest/gtest.h>
#include <time.h>

#include "clock/TimeChange.h"
#include "clock/WallClock.h"
#include "messages/Messages.h"
#include "platform/FakeClock.h"
#include "platform/RecordingWindow.h"
#include "platform/ScopedEnv.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Reads the thread's queue until it is empty and gives the numbers handed out.
std::vector<UINT> drainQueue() {
    std::vector<UINT> got;
    MSG msg;
    // PM_REMOVE takes each message out, without which the loop would see the same one for ever.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        got.push_back(msg.message);
        // The window's own procedure sees a posted message only once it is dispatched, so the
        // tests drain the queue before they look at what a window has counted.
        DispatchMessage(&msg);
    }
    return got;
}

size_t countOf(const std::vector<UINT>& messages, UINT message) {
    return size_t(std::count(messages.begin(), messages.end(), message));
}

// Sets TZ for one scope and makes the C library read it.
class Zone {
  public:
    // The member is set up before the constructor body runs, so tzset already reads the new TZ.
    explicit Zone(const char* tz) : env_("TZ", tz) { tzset(); }
    ~Zone() { tzset(); }

  private:
    ScopedEnv env_;
};

}  // namespace

TEST(WallClock, RealClockIsTheSystemsInUtcSecondsAndFileTime) {
    const int64_t before = time(nullptr);
    const int64_t now = systemTimeSeconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, time(nullptr));
    const uint64_t ticks = fileTimeTicks(systemTimeAsFileTime());
    // File time counts 100 ns ticks from 1601, so dividing by 10,000,000 gives seconds, and
    // 11644473600 is the number of seconds from 1601 to 1970. The two clocks are read one after
    // the other, hence the tolerance.
    EXPECT_NEAR(double(ticks / 10000000 - 11644473600ull), double(now), 2.0);
    EXPECT_EQ(fileTimeTicksOf(WallClock::time_point{}), 116444736000000000ull);
    // 1500 ns are 15 ticks of 100 ns on top of the value for 1970.
    EXPECT_EQ(fileTimeTicksOf(WallClock::time_point{1500ns}), 116444736000000015ull);
}

TEST(WallClock, LocalTimeAndBackFollowTheZoneAndItsDaylightRules) {
    {
        Zone tokyo("Asia/Tokyo");
        std::tm local{};
        ASSERT_TRUE(localTimeOf(0, &local));
        // tm_year counts from 1900, so 70 is 1970. Midnight UTC is 9 in the morning in Tokyo.
        EXPECT_EQ(local.tm_year, 70);
        EXPECT_EQ(local.tm_hour, 9);
        EXPECT_EQ(utcOfLocalTime(local), 0);
    }
    Zone berlin("Europe/Berlin");
    struct Case {
        int month, day, hour;
        // Noon in Berlin is 11:00 UTC in January and 10:00 UTC in July, so a fixed offset would
        // fail one of the rows.
        int64_t utc;  // 2024
    } cases[] = {
        {1, 15, 12, 1705316400},  // winter, UTC+1
        {7, 15, 12, 1721037600},  // summer, UTC+2
    };
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_year = 124, local.tm_mon = c.month - 1, local.tm_mday = c.day, local.tm_hour = c.hour;
        local.tm_isdst = 0;  // wrong in summer: the zone's rules decide
        EXPECT_EQ(utcOfLocalTime(local), c.utc) << c.month;
        std::tm back{};
        ASSERT_TRUE(localTimeOf(c.utc, &back));
        EXPECT_EQ(back.tm_hour, c.hour);
    }
}

TEST(WallClock, FakeClockMovesWallAndBootTimeTogether) {
    FakeClock clock;
    const auto wall = clock.wallNow();
    const auto boot = clock.now();
    EXPECT_NEAR(double(std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count()),
                double(time(nullptr)), 2.0);
    clock.advance(90s);
    EXPECT_EQ(clock.wallNow() - wall, 90s);
    EXPECT_EQ(clock.now() - boot, 90s);
    // The free function reads the fake clock while one exists. Rounding down matches whole seconds
    // even if the fake time has a fraction.
    EXPECT_EQ(systemTimeSeconds(),
              std::chrono::floor<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count());
}

TEST(WallClock, SettingTheFakeWallClockPostsOneTimeChangeAndMovesNoTimer) {
    FakeClock clock;
    RecordingWindow a, b;
    ASSERT_EQ(SetTimer(a.hwnd(), 1, 300000), 1u);
    const auto boot = clock.now();
    const auto wall = clock.wallNow();
    clock.setWallClock(wall + 1h);
    EXPECT_EQ(clock.wallNow() - wall, 1h);
    EXPECT_EQ(clock.now(), boot);
    // Draining dispatches the posted messages, so it must come before the windows' counts are
    // read.
    auto got = drainQueue();
    EXPECT_EQ(a.count(WM_TIMECHANGE), 1u);
    EXPECT_EQ(b.count(WM_TIMECHANGE), 1u);
    EXPECT_EQ(countOf(got, WM_TIMER), 0u);
    // The timer is due after 300 s of boot time. 299 s bring nothing and one more second brings
    // it, so the hour added to the wall clock counted for nothing.
    clock.advance(299s);
    EXPECT_EQ(countOf(drainQueue(), WM_TIMER), 0u);
    clock.advance(1s);
    EXPECT_EQ(countOf(drainQueue(), WM_TIMER), 1u);
    EXPECT_EQ(a.count(WM_TIMECHANGE), 1u);
}

TEST(WallClock, ATimerDueDuringAStandbyFiresOnceAtTheResume) {
    FakeClock clock;
    RecordingWindow w;
    ASSERT_EQ(SetTimer(w.hwnd(), 5, 300000), 5u);
    const auto wall = clock.wallNow();
    // The standby of 600 s spans two periods of the 300 s timer, yet one message is handed out:
    // missed periods are not made up for.
    clock.suspend(600s);
    EXPECT_EQ(clock.wallNow() - wall, 600s);
    EXPECT_EQ(countOf(drainQueue(), WM_TIMER), 1u);
    EXPECT_EQ(countOf(drainQueue(), WM_TIMER), 0u);
    EXPECT_EQ(w.count(WM_TIMECHANGE), 0u);
    // The next period counts from the one handed out.
    clock.advance(300s);
    EXPECT_EQ(countOf(drainQueue(), WM_TIMER), 1u);
}
