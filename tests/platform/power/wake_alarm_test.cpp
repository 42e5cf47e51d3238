// The wake alarm's backends, each through replaced system calls and files of the test's own.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "clock/WallClock.h"
#include "platform/FakeClock.h"
#include "platform/ScopedEnv.h"
#include "power/FakeWakeAlarm.h"
#include "power/WakeAlarm.h"
#include "power/WakeAlarmSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace platform;
using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

// The stream is a temporary that is closed at the end of its statement, so the text is on disk
// before the mode changes. chmod sets the mode exactly, whatever the umask, and also on a file
// that existed already.
void writeText(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// Reads byte for byte, blanks and line ends included. A missing file reads as an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Zone {
  public:
    // env_ is initialised before the body runs, so tzset() already sees the new TZ.
    explicit Zone(const char* tz) : env_("TZ", tz) { tzset(); }
    ~Zone() { tzset(); }

  private:
    ScopedEnv env_;
};

// A machine where nothing wakes it: no alarm timer, no RTC, no configuration; every write seen.
class WakeAlarmTest : public testing::Test {
  protected:
    void SetUp() override {
        // Stands for a kernel that refuses the alarm clock: the result is -1 and errno carries the
        // reason, as with the real call.
        system_.timerfdCreate = [](int, int) {
            errno = EOPNOTSUPP;
            return -1;
        };
        // These files do not exist until a test writes them, and an absent file is how a backend
        // is made unavailable.
        system_.rtcPath = dir_.file("wakealarm");
        system_.adjtimePath = dir_.file("adjtime");
        system_.userConfig = dir_.file("wakealarm.conf");
        system_.systemConfig = dir_.file("etc-wakealarm.conf");
        // The original function is copied first; the wrapper would otherwise call itself. The
        // wrapper notes the text and then really writes it, so tests can check both the sequence
        // of writes and the final content.
        auto real = system_.writeFile;
        system_.writeFile = [this, real](const std::string& path, const std::string& text) {
            std::lock_guard lock(mutex_);
            writes_.push_back(text);
            return real(path, text);
        };
        install();
    }
    // Takes the replacement out again, because its writeFile points into this fixture, which is
    // about to be destroyed.
    void TearDown() override { setWakeAlarmSystem(std::nullopt); }
    // To be called again after a change to system_, as the test with the shorter command timeout
    // does.
    void install() { setWakeAlarmSystem(system_); }
    std::vector<std::string> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

    TempDir dir_;
    WakeAlarmSystem system_;
    std::mutex mutex_;
    std::vector<std::string> writes_;
    // Set up before SetUp runs. A test that wants a certain backend nests its own ScopedEnv within
    // this one.
    ScopedEnv noChoice_{"PELLIX_WAKE_ALARM", nullptr};
};

const int64_t kAlarm = 1767225600;  // 2026-01-01 00:00:00 UTC

}  // namespace

TEST_F(WakeAlarmTest, FakeRecordsSetCancelSetWithTheirTimesAndSuspendsUntilTheAlarm) {
    FakeClock clock;
    ScopedEnv fake("PELLIX_WAKE_ALARM", "fake");
    const std::string recordFile = dir_.file("record.txt");
    ScopedEnv record("PELLIX_WAKE_ALARM_RECORD", recordFile.c_str());
    // The records belong to the process, and the exact count checked below must not include those
    // of earlier tests.
    clearFakeWakeAlarmRecords();
    clock.setWallClock(WallClock::time_point(std::chrono::seconds(kAlarm - 3600)));

    EXPECT_FALSE(suspendUntilWake());  // nothing armed
    WakeAlarm alarm("Pellix Resume Wait Timer1234");
    ASSERT_TRUE(alarm.set(kAlarm));
    EXPECT_EQ(alarm.backend(), "fake");
    EXPECT_TRUE(alarm.armed());
    // Moves the clock so that the cancel and the second set get another time than the first set:
    // 1767222060 instead of 1767222000.
    clock.advance(60s);
    EXPECT_TRUE(alarm.cancel());
    EXPECT_FALSE(alarm.armed());
    EXPECT_FALSE(suspendUntilWake());
    ASSERT_TRUE(alarm.set(kAlarm + 300));

    const auto records = fakeWakeAlarmRecords();
    ASSERT_EQ(records.size(), 3u);
    // A cancel is recorded with the time of the alarm it takes back, not with zero; `at` is when
    // the call was made.
    const struct {
        const char* what;
        int64_t alarm, at;
    } expected[] = {{"set", kAlarm, kAlarm - 3600},
                    {"cancel", kAlarm, kAlarm - 3540},
                    {"set", kAlarm + 300, kAlarm - 3540}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].what, expected[i].what) << i;
        EXPECT_EQ(records[i].alarmUtc, expected[i].alarm) << i;
        EXPECT_EQ(records[i].atUtc, expected[i].at) << i;
        EXPECT_EQ(records[i].label, "Pellix Resume Wait Timer1234");
    }
    EXPECT_EQ(readText(recordFile),
              "set\t1767225600\t1767222000\tPellix Resume Wait Timer1234\n"
              "cancel\t1767225600\t1767222060\tPellix Resume Wait Timer1234\n"
              "set\t1767225900\t1767222060\tPellix Resume Wait Timer1234\n");

    // The standby ends at the alarm: wall and boot time both moved on.
    const auto boot = clock.now();
    ASSERT_TRUE(suspendUntilWake());
    EXPECT_EQ(systemTimeSeconds(), kAlarm + 300);
    // From 3540 seconds before kAlarm to 300 seconds after it: 3540 + 300 = 3840.
    EXPECT_EQ(clock.now() - boot, 3840s);
    // An alarm that went off is spent, so a second standby has nothing to wake it and is refused.
    EXPECT_FALSE(alarm.armed());
    EXPECT_FALSE(suspendUntilWake());
}

// When adjtime says LOCAL, the hardware clock runs on local time and the alarm must be shifted
// with it. Tokyo is 9 hours ahead: 1767225600 + 32400 = 1767258000. With UTC, or with no adjtime
// file, the value is written as it is.
TEST_F(WakeAlarmTest, RtcWritesZeroThenTheValueShiftedWhenItKeepsLocalTime) {
    ScopedEnv rtc("PELLIX_WAKE_ALARM", "rtc");
    Zone tokyo("Asia/Tokyo");
    struct Case {
        const char* adjtime;
        int64_t shift;
    } cases[] = {{"0.0 0 0.0\n0\nLOCAL\n", 32400}, {"0.0 0 0.0\n0\nUTC\n", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        // Removes what the previous case left, so that the last case really runs without the file.
        std::remove(system_.adjtimePath.c_str());
        if (c.adjtime) writeText(system_.adjtimePath, c.adjtime);
        writeText(system_.rtcPath, "");
        writes_.clear();
        WakeAlarm alarm("Pellix Resume Wait Timer7");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(alarm.set(kAlarm));
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string value = std::to_string(kAlarm + c.shift);
        // The 0 comes first because the kernel refuses a new alarm time while another one is
        // pending.
        EXPECT_EQ(writes(), (std::vector<std::string>{"0", value})) << c.shift;
        EXPECT_EQ(readText(system_.rtcPath), value);
        EXPECT_NE(log.find("reads back " + value), std::string::npos) << log;
        EXPECT_EQ(alarm.backend(), "rtc");
        EXPECT_TRUE(alarm.cancel());
        EXPECT_EQ(readText(system_.rtcPath), "0");
    }
}

TEST_F(WakeAlarmTest, RtcLeavesAForeignAlarmAloneAndClearsItsOwnAtExit) {
    ScopedEnv rtc("PELLIX_WAKE_ALARM", "rtc");
    writeText(system_.rtcPath, "");
    {
        WakeAlarm alarm("mine");
        ASSERT_TRUE(alarm.set(kAlarm));
        // cancel() has to compare the file with the value it wrote itself. Here they differ, so it
        // reports success, says why it did nothing, and writes nothing.
        writeText(system_.rtcPath, "1800000000");  // someone else's since
        writes_.clear();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(alarm.cancel());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not ours"), std::string::npos);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(readText(system_.rtcPath), "1800000000");
    }
    writeText(system_.rtcPath, "");
    // The statement runs in a child process that shares the file but not the memory. std::exit
    // runs the exit handlers and has to clear the alarm; std::_Exit skips them, and its status 2
    // tells a failed set apart from a failed cleanup. The parent then reads the result from the
    // file.
    EXPECT_EXIT(
        {
            static WakeAlarm* kept = new WakeAlarm("kept to the end");  // never destroyed: exit clears it
            if (!kept->set(kAlarm) || readText(system_.rtcPath) != std::to_string(kAlarm)) std::_Exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readText(system_.rtcPath), "0");
}

TEST_F(WakeAlarmTest, CommandGetsTheExpandedArgumentsAndItsCancelCommandRuns) {
    Zone tokyo("Asia/Tokyo");
    const std::string script = dir_.file("wake.sh"), out = dir_.file("args.txt");
    // Puts brackets around every argument and ends each run with a line break, so the output shows
    // where one argument stops and the next begins.
    writeText(script,
              "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >>" + out + "; done\necho >>" + out + "\n",
              0755);
    // %t becomes the alarm in UTC seconds, %T its local time, and %% a single percent sign. The
    // quotes keep "local %T" together as one argument although the expanded time contains a blank.
    // Midnight UTC is 09:00 in Tokyo.
    writeText(system_.userConfig, "# wake through a helper\nbackend = command\ncommand = " + script +
                                      " at %t \"local %T\" 100%%\ncancel = " + script + " clear %t\n");
    WakeAlarm alarm("cmd");
    ASSERT_TRUE(alarm.set(kAlarm));
    EXPECT_EQ(alarm.backend(), "command");
    EXPECT_TRUE(alarm.cancel());
    EXPECT_EQ(readText(out), "[at][1767225600][local 2026-01-01 09:00:00][100%]\n[clear][1767225600]\n");
}

TEST_F(WakeAlarmTest, CommandRefusesAConfigurationOthersMayWriteAndReportsFailingAndHangingCommands) {
    const std::string ok = dir_.file("ok.sh"), fail = dir_.file("fail.sh"), hang = dir_.file("hang.sh");
    writeText(ok, "#!/bin/sh\nexit 0\n", 0755);
    writeText(fail, "#!/bin/sh\nexit 3\n", 0755);
    // exec turns the shell itself into the sleep, so there is one process to end and not a shell
    // with a child.
    writeText(hang, "#!/bin/sh\nexec sleep 30\n", 0755);
    // Far below the 30 seconds of the hanging script, and short enough to keep the test quick.
    system_.commandTimeoutMs = 300;
    install();
    // The first two cases use a program that would succeed, so the file mode alone, writable by
    // the group (0620) or by others (0602), must cause the refusal.
    struct Case {
        std::string program;
        mode_t mode;
        const char* said;
    } cases[] = {
        {ok, 0620, "refused"},
        {ok, 0602, "refused"},
        {fail, 0600, "ended with status 3"},
        {hang, 0600, "did not end within 300 ms"},
    };
    for (const auto& c : cases) {
        writeText(system_.userConfig, "backend = command\ncommand = " + c.program + " %t\n", c.mode);
        testing::internal::CaptureStderr();
        WakeAlarm alarm("cmd");
        EXPECT_FALSE(alarm.set(kAlarm)) << c.said;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_FALSE(alarm.armed());
    }
}

TEST_F(WakeAlarmTest, TheFirstBackendThatWorksIsTakenAndNoneIsSaidOnce) {
    const std::string ok = dir_.file("ok.sh");
    writeText(ok, "#!/bin/sh\nexit 0\n", 0755);
    // Names a command but no backend, so the choice is left to the order in which backends are
    // tried.
    writeText(system_.userConfig, "command = " + ok + " %t\n");
    auto working = system_;
    // An eventfd is a real descriptor that can be polled and closed like a timer, yet needs no
    // privilege and wakes no machine.
    working.timerfdCreate = [](int, int) { return eventfd(0, EFD_CLOEXEC); };
    working.timerfdSetTime = [](int, int, const itimerspec*, itimerspec*) { return 0; };
    // Each case takes away the backend that won the one before: first the timer, then the RTC
    // file. The command is configured throughout and still comes last.
    struct Case {
        const WakeAlarmSystem* system;
        bool rtcFile;
        const char* backend;
    } cases[] = {{&working, true, "alarmtimer"}, {&system_, true, "rtc"}, {&system_, false, "command"}};
    for (const auto& c : cases) {
        std::remove(system_.rtcPath.c_str());
        if (c.rtcFile) writeText(system_.rtcPath, "");
        setWakeAlarmSystem(*c.system);
        WakeAlarm alarm("auto");
        EXPECT_TRUE(alarm.set(kAlarm)) << c.backend;
        EXPECT_EQ(alarm.backend(), c.backend);
    }

    std::remove(system_.userConfig.c_str());
    install();
    std::string logs;
    // Two alarms fail in turn, and their output is gathered to show that the second one adds no
    // line.
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStderr();
        WakeAlarm alarm("nothing");
        EXPECT_FALSE(alarm.set(kAlarm));
        EXPECT_EQ(alarm.backend(), "none");
        logs += testing::internal::GetCapturedStderr();
    }
    // Said once per process: this test may come after another that said it already.
    EXPECT_LE(std::count(logs.begin(), logs.end(), '\n'), 1);
}

TEST(WakeAlarmTimer, ArmsOneDayAheadAndCancelsWhereTheKernelAllows) {
    // This test uses the machine's real calls, not the replaced ones.
    setWakeAlarmSystem(std::nullopt);
    ScopedEnv timer("PELLIX_WAKE_ALARM", "alarmtimer");
    // Creating such a timer needs the CAP_WAKE_ALARM capability, which an ordinary user lacks; the
    // test is then skipped with the system's reason.
    const int probe = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << "no alarm timer here: " << std::strerror(errno);
    close(probe);
    WakeAlarm alarm("one day ahead");
    // 86400 seconds is one day, far enough away that the alarm cannot go off while the test runs.
    ASSERT_TRUE(alarm.set(systemTimeSeconds() + 86400));
    EXPECT_EQ(alarm.backend(), "alarmtimer");
    EXPECT_TRUE(alarm.armed());
    EXPECT_TRUE(alarm.cancel());
    EXPECT_FALSE(alarm.armed());
}
