// Keeping the machine awake, against a mocked logind and screen saver on a private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/RecordingWindow.h"
#include "platform/ScopedEnv.h"
#include "power/KeepAwake.h"
#include "power/PowerBroadcast.h"
#include "support/TempDir.h"

using namespace platform;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

constexpr uint32_t kKeepAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

// Checks for both programs before anything is started, so that a machine without them skips these
// tests instead of failing them. On false, `why` holds the reason; on true it is left alone. The
// module is probed by importing it, since Python exits with a nonzero status when an import fails.
bool available(std::string& why) {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) return why = "no dbus-daemon", false;
    ChildProcess probe(kPython, {"-c", "import dbusmock"}, {}, true);
    if (!probe.started() || probe.wait() != 0) return why = "no python3-dbusmock", false;
    return true;
}

// One private bus daemon standing for both the system and the session bus, a mocked logind and
// a mocked screen saver on it.
class MockedBuses : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!available(why)) GTEST_SKIP() << why;
        // The order from here on matters: the daemon first, then the environment that points at
        // it, then the mocks that connect to it, and the test's own connection last. The daemon
        // stays in the foreground, so it remains the child this fixture owns.
        daemon_ = std::make_unique<ChildProcess>(
            "/usr/bin/dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--print-address=1",
                                                             "--address=unix:path=" + dir_.file("bus")});
        // The daemon prints its address on descriptor 1. Reading that line also waits until there
        // is an address to hand to the others.
        ASSERT_TRUE(daemon_->readLine(address_));
        systemBus_ = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str());
        sessionBus_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
        const std::vector<std::string> env{"DBUS_SYSTEM_BUS_ADDRESS=" + address_,
                                           "DBUS_SESSION_BUS_ADDRESS=" + address_};
        logind_ = std::make_unique<ChildProcess>(
            kPython, std::vector<std::string>{"-m", "dbusmock", "--template", "logind"}, env);
        screenSaver_ = std::make_unique<ChildProcess>(
            kPython,
            std::vector<std::string>{"-m", "dbusmock", "--session", "org.freedesktop.ScreenSaver",
                                     "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
            env);
        GError* error = nullptr;
        // A connection of the test's own, apart from GLib's shared ones, so it does not mix with
        // any that the tested code opens. The message bus flag makes GLib say Hello, without which
        // the daemon would not route calls for it.
        bus_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_TRUE(bus_) << error->message;
        // The mocks start in the background and own their names a little later; a call sent before
        // that would fail.
        ASSERT_TRUE(waitForName("org.freedesktop.login1"));
        ASSERT_TRUE(waitForName("org.freedesktop.ScreenSaver"));
        // Teaches the screen saver mock its two methods. Inhibit answers with the cookie 42, which
        // a test later expects to see come back in UnInhibit.
        call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kMock, "AddMethod",
             g_variant_new("(sssss)", "", "Inhibit", "ss", "u", "ret = dbus.UInt32(42)"));
        call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kMock, "AddMethod",
             g_variant_new("(sssss)", "", "UnInhibit", "u", "", ""));
    }
    void TearDown() override {
        // The execution state outlives a test, and the next one expects to start from plain
        // ES_CONTINUOUS. GoogleTest runs this after a skipped or failed SetUp as well, so bus_ may
        // still be null below.
        SetThreadExecutionState(ES_CONTINUOUS);
        if (bus_) g_object_unref(bus_);
    }

    // Calls a method and waits up to 5 seconds for the reply. The caller owns the returned
    // reference; on failure the result is null and a test failure has already been recorded. A
    // floating `args` is consumed by the call.
    GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                   GVariant* args) {
        GError* error = nullptr;
        GVariant* r = g_dbus_connection_call_sync(bus_, name, path, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        EXPECT_TRUE(r) << method << ": " << (error ? error->message : "");
        if (error) g_error_free(error);
        return r;
    }
    // Asks the daemon every 20 ms, for up to 20 seconds, whether someone owns `name`. It bypasses
    // call() because a failed query here means "not yet" and must not fail the test.
    bool waitForName(const char* name) {
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            gboolean has = FALSE;
            if (r) g_variant_get(r, "(b)", &has), g_variant_unref(r);
            if (has) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The calls of `method` the mock at `name` has had, each as its arguments' text.
    std::vector<std::string> calls(const char* name, const char* path, const char* method) {
        std::vector<std::string> out;
        GVariant* r = call(name, path, kMock, "GetMethodCalls", g_variant_new("(s)", method));
        if (!r) return out;
        GVariantIter* iter;
        // The mock answers with an array of calls, each a timestamp and an array of variants.
        g_variant_get(r, "(a(tav))", &iter);
        guint64 at;
        GVariantIter* args;
        // g_variant_iter_next hands over a new iterator for each call and a new reference for each
        // argument, so both are released inside the loops.
        while (g_variant_iter_next(iter, "(tav)", &at, &args)) {
            std::string text;
            GVariant* arg;
            while (g_variant_iter_next(args, "v", &arg)) {
                // Printed without type annotations: a string keeps its single quotes, as in
                // 'block', while the unsigned cookie is plain 42. Arguments are joined with one
                // space.
                gchar* printed = g_variant_print(arg, FALSE);
                text += std::string(text.empty() ? "" : " ") + printed;
                g_free(printed);
                g_variant_unref(arg);
            }
            g_variant_iter_free(args);
            out.push_back(text);
        }
        g_variant_iter_free(iter);
        g_variant_unref(r);
        return out;
    }
    // Counts the entries of the array that is the reply's one value. A failed call gives 0 too,
    // but call() has then failed the test, so it cannot pass for an empty list.
    size_t inhibitors() {
        GVariant* r = call("org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "ListInhibitors", nullptr);
        if (!r) return 0;
        GVariant* list = g_variant_get_child_value(r, 0);
        const size_t n = g_variant_n_children(list);
        g_variant_unref(list);
        g_variant_unref(r);
        return n;
    }
    // Polls, because logind learns of a released inhibitor from a closed descriptor, some time
    // after the release.
    bool waitForInhibitors(size_t n) {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (inhibitors() == n) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Has the mock at `name` send logind's signal, true before sleeping and false after waking.
    // Sending it from the screen saver's name gives a signal that differs from the real one in its
    // sender and path.
    void emitPrepareForSleep(const char* name, bool sleeping) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&args, "v", g_variant_new_boolean(sleeping));
        // g_variant_new consumes the builder here, so there is nothing left to clear afterwards.
        GVariant* r =
            call(name,
                 name == std::string("org.freedesktop.login1") ? "/org/freedesktop/login1"
                                                               : "/org/freedesktop/ScreenSaver",
                 kMock, "EmitSignal",
                 g_variant_new("(sssav)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", &args));
        if (r) g_variant_unref(r);
    }

    // Declared first and so destroyed last: the daemon's socket lies in this folder.
    TempDir dir_;
    std::string address_;
    std::unique_ptr<ChildProcess> daemon_, logind_, screenSaver_;
    std::unique_ptr<ScopedEnv> systemBus_, sessionBus_;
    GDBusConnection* bus_ = nullptr;
};

}  // namespace

TEST_F(MockedBuses, KeepingAwakeTakesOneBlockInhibitorAndOneScreenSaverInhibitUntilReset) {
    // Each call returns the state before it, so the expected values through this test form a
    // chain: continuous, keep awake, keep awake.
    EXPECT_EQ(SetThreadExecutionState(kKeepAwake), ES_CONTINUOUS);
    auto inhibits = calls("org.freedesktop.login1", "/org/freedesktop/login1", "Inhibit");
    ASSERT_EQ(inhibits.size(), 1u);
    // rfind from position 0 is a test for a prefix. The text that follows is the caller's free
    // wording and is printed if the check fails.
    EXPECT_EQ(inhibits[0].rfind("'sleep:idle' 'Pellix' ", 0), 0u) << inhibits[0];
    EXPECT_NE(inhibits[0].find(" 'block'"), std::string::npos) << inhibits[0];
    EXPECT_EQ(inhibitors(), 1u);
    EXPECT_EQ(calls("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "Inhibit").size(), 1u);

    // Asking again holds what is held.
    EXPECT_EQ(SetThreadExecutionState(kKeepAwake), kKeepAwake);
    EXPECT_EQ(calls("org.freedesktop.login1", "/org/freedesktop/login1", "Inhibit").size(), 1u);

    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kKeepAwake);
    EXPECT_TRUE(waitForInhibitors(0));  // logind saw its descriptor closed
    // One call with the very cookie that Inhibit returned.
    EXPECT_EQ(calls("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "UnInhibit"),
              std::vector<std::string>{"42"});
}

TEST_F(MockedBuses, LogindsPrepareForSleepReachesTopLevelWindowsAsPowerBroadcasts) {
    RecordingWindow w;
    // Has to come before the signals, since D-Bus does not keep a signal for someone who
    // subscribes later.
    SetThreadExecutionState(kKeepAwake);
    emitPrepareForSleep("org.freedesktop.ScreenSaver", true);  // not logind: ignored
    emitPrepareForSleep("org.freedesktop.login1", true);
    emitPrepareForSleep("org.freedesktop.login1", false);
    ASSERT_TRUE(w.waitFor(WM_POWERBROADCAST, 2, 10s));
    // Gives an unwanted third message 200 ms to turn up; running into the timeout is the good
    // outcome, so the result is not checked. Had the screen saver's signal been accepted, the
    // count below would be 3.
    w.waitFor(WM_POWERBROADCAST, 3, 200ms);
    const auto got = w.messages(WM_POWERBROADCAST);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, PBT_APMSUSPEND);
    EXPECT_EQ(got[1].wParam, PBT_APMRESUMEAUTOMATIC);

    SetThreadExecutionState(ES_CONTINUOUS);  // no longer watched
    emitPrepareForSleep("org.freedesktop.login1", true);
    w.waitFor(WM_POWERBROADCAST, 3, 200ms);
    EXPECT_EQ(w.count(WM_POWERBROADCAST), 2u);
}

TEST(KeepAwake, WithoutABusItSaysSoOnceAndGoesOn) {
    TempDir dir;
    // Both addresses name sockets that do not exist in a fresh folder, so connecting fails at once
    // and never touches the machine's real buses.
    ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.file("no-system-bus")).c_str());
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-session-bus")).c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetThreadExecutionState(kKeepAwake), ES_CONTINUOUS);
    // The requested state is remembered although no bus took it.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kKeepAwake);
    EXPECT_EQ(SetThreadExecutionState(kKeepAwake), ES_CONTINUOUS);
    const std::string log = testing::internal::GetCapturedStderr();
    // Two requests failed on two buses, yet one line is written, and it names both.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("no system bus"), std::string::npos) << log;
    EXPECT_NE(log.find("no session bus"), std::string::npos) << log;
    SetThreadExecutionState(ES_CONTINUOUS);
}
