// A process registering, killed at random points: every entry afterwards is whole or absent, and
// the next registration takes the lowest free number.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "StoreFixture.h"
#include "calendrix.h"
#include "platform/ChildProcess.h"
#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"

using namespace calendrixtest;
using namespace platform;
using testsupport::ChildProcess;

namespace {

// Each round starts a peer process that makes up to three registrations, kills it after a random
// delay and counts the registrations it reported before dying. The schedule is then read straight
// from the registry: every entry found must carry its values, its two subkeys and their security.
// One more registration, made in the test process, must get the lowest number missing from that
// reading. One temporary registry serves all the rounds, so entries pile up between them and are
// thinned out by cancelling.
constexpr int rounds = 200;
constexpr int maxDelayUs = 40000;  // about the child's three registrations

// Asks with no data buffer, so only presence and type are compared; what the value holds is not
// looked at.
bool hasValue(HKEY key, const char* name, DWORD type) {
    DWORD found = 0, size = 0;
    return RegQueryValueEx(key, name, &found, nullptr, &size) == ERROR_SUCCESS && found == type;
}

// The list must hold exactly one entry, so a further trustee fails the check just as a wrong mask
// does.
bool everyoneMay(HKEY key) {
    RegistrySecurity security;
    return RegGetKeySecurity(key, security) == ERROR_SUCCESS && security.allowed.size() == 1 &&
           security.allowed[0].trustee == RegistryTrustee::Everyone && security.allowed[0].mask == 0x3001f;
}

// Why the viewing entry under `name` is not whole, or "".
std::string incomplete(HKEY schedule, const std::string& name) {
    HKEY entry = nullptr, sub = nullptr;
    if (RegOpenKeyEx(schedule, name.c_str(), 0, KEY_READ, &entry) != ERROR_SUCCESS) return "cannot open";
    std::string why;
    for (const char* value : {"Active", "Every", "On", "Duration"})
        if (!hasValue(entry, value, REG_DWORD)) why += std::string(" ") + value;
    for (const char* value : {"Date", "Feature", "Time", "Name"})
        if (!hasValue(entry, value, REG_SZ)) why += std::string(" ") + value;
    if (!everyoneMay(entry)) why += " security";
    for (auto [subkey, value] : {std::pair{"Tuner", "Channel"}, std::pair{"Video", "Scheduled Connector"}}) {
        // Nothing was opened on this path, so `continue` skips the RegCloseKey below.
        if (RegOpenKeyEx(entry, subkey, 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            why += std::string(" ") + subkey;
            continue;
        }
        if (!hasValue(sub, value, REG_DWORD) || !everyoneMay(sub))
            why += std::string(" ") + subkey + "\\" + value;
        RegCloseKey(sub);
    }
    RegCloseKey(entry);
    return why;
}

// Numbers of the entries now stored, with a test failure recorded for each one that is not whole.
// A schedule key that cannot be opened gives an empty set, for which the caller expects number 0.
std::set<int> presentNumbers() {
    std::set<int> numbers;
    HKEY schedule = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vantrelle\\Pellix\\1.0\\Schedule", 0, KEY_READ,
                     &schedule) != ERROR_SUCCESS)
        return numbers;
    char name[64];
    for (DWORD i = 0;; ++i) {
        // Set again before each call, because the call may overwrite it with the length of the
        // name found.
        DWORD chars = sizeof name;
        if (RegEnumKeyEx(schedule, i, name, &chars) != ERROR_SUCCESS) break;
        const std::string why = incomplete(schedule, name);
        EXPECT_EQ(why, "") << "entry " << name << " is not whole:" << why;
        numbers.insert(std::atoi(name));
    }
    RegCloseKey(schedule);
    return numbers;
}

TEST(StoreKill, ARegistrationKilledAnywhereLeavesWholeEntriesOnly) {
    TempRegistry temp;
    importFixture("channels.txt");
    // A fixed seed repeats the delays from run to run; where in a registration the kill lands
    // still depends on scheduling.
    std::mt19937 random(20030405);
    long slot = 0;
    int killedWhileWriting = 0;
    for (int round = 0; round < rounds; ++round) {
        ChildProcess child(CALENDRIX_PEER, {"register-many", "1", std::to_string(slot), "3"}, {}, true);
        slot += 3;
        std::string line;
        // The delay starts only after this line, so the child's start-up time does not use it up.
        ASSERT_TRUE(child.readLine(line));
        ASSERT_EQ(line, "start");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % maxDelayUs));
        child.kill(SIGKILL);
        int registered = 0;
        // Lines written before the kill can still be read from the pipe; the loop ends when no
        // more come.
        while (child.readLine(line)) {
            if (line.rfind("registered ", 0) == 0)
                ++registered;
            else
                ADD_FAILURE() << "round " << round << ": " << line;
        }
        const int status = child.wait();
        // A child that ended by itself before the signal has another status and does not count.
        killedWhileWriting += status == 128 + SIGKILL && registered < 3;

        const std::set<int> present = presentNumbers();
        int lowest = 0;
        while (present.count(lowest))
            ++lowest;
        char from[64], to[64];
        // Each round gets a day of its own, and 28 days fit every month: round 0 is 1 January,
        // round 199 is 4 August.
        std::snprintf(from, sizeof from, "2004%02d%02d1200", 1 + round / 28, 1 + round % 28);
        std::snprintf(to, sizeof to, "2004%02d%02d1230", 1 + round / 28, 1 + round % 28);
        int number = -1;
        ASSERT_TRUE(QOR_EPGRegistNewProgram(1, from, to, 2, 0, &number)) << QOR_EPGGetLastError(0);
        ASSERT_EQ(number, lowest) << "round " << round;
        // Keep numbers free: cancel every other entry now and then.
        if (present.size() > 60) {
            // `present` was read before this round's registration, so the number just given out is
            // only cancelled if a later round picks it. Even rounds free even numbers, odd rounds
            // odd ones.
            for (int n : present) {
                if (n % 2 == round % 2) {
                    ASSERT_TRUE(QOR_EPGCancelNewProgram(2, n));
                }
            }
        }
    }
    EXPECT_GT(killedWhileWriting, rounds / 4) << "most kills came before the child was done";
    std::printf("killed before the third registration: %d of %d\n", killedWhileWriting, rounds);
}

}  // namespace
