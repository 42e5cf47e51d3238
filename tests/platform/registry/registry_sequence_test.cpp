// The write sequence: every write of a value gets a new number, and a key's last write follows
// its own values and its direct subkeys only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "CreateKey.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"
#include "registry/RegistryTransaction.h"

using namespace platform;

namespace {

// Checks the numbers the registry gives to writes, through helpers that return a value's sequence
// or a key's last write. The numbers are compared for equality, change or being non-zero, not for
// particular values. The table test samples three nested keys around each step, so a change that
// spreads too far up or down shows as well as one that is missed. The last test checks the time
// kept beside the number and what a handle reports once its key is deleted.
class Sequences : public ::testing::Test {
  protected:
    HKEY create(const char* path, HKEY from = HKEY_CURRENT_USER) {
        return registrytest::createKey(from, path);
    }
    // Stores the bytes without a closing NUL. A failed ASSERT leaves this helper but not the test
    // that called it.
    void setText(HKEY key, const char* name, const std::string& text) {
        ASSERT_EQ(RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(text.size())),
                  ERROR_SUCCESS);
    }
    // Starts from 0, so a failed query returns 0 as well as being reported.
    uint64_t sequence(HKEY key, const char* name) {
        uint64_t s = 0;
        EXPECT_EQ(RegQueryValueSequence(key, name, &s), ERROR_SUCCESS) << name;
        return s;
    }
    uint64_t lastWrite(HKEY key) {
        uint64_t s = 0;
        EXPECT_EQ(RegQueryKeyLastWrite(key, &s, nullptr), ERROR_SUCCESS);
        return s;
    }
    TempRegistry temp;
};

TEST_F(Sequences, RewritingTheSameTextGivesANewSequence) {
    HKEY key = create("Software\\Schedule");
    const std::string stamp = "05/04/2003,21:00:00";
    setText(key, "Last Change", stamp);
    const uint64_t first = sequence(key, "Last Change");
    // The text is identical and the name differs in case alone, so a new number shows both that an
    // unchanged write still counts and that the name found the same value.
    setText(key, "last change", stamp);
    const uint64_t second = sequence(key, "LAST CHANGE");
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    // One transaction is one number, shared by everything it wrote.
    {
        // The block ends the transaction object's life before the queries below, which therefore
        // read committed state.
        RegistryTransaction transaction(HKEY_CURRENT_USER);
        setText(key, "a", "1");
        setText(key, "b", "2");
        ASSERT_EQ(transaction.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(sequence(key, "a"), sequence(key, "b"));
    EXPECT_NE(sequence(key, "a"), second);
    // A key's last write and its values' sequences are drawn from the same numbers, so the two can
    // be compared directly.
    EXPECT_EQ(lastWrite(key), sequence(key, "a"));
    // A write in another root advances that root's own sequence only.
    HKEY machine = create("Software\\Schedule", HKEY_LOCAL_MACHINE);
    setText(machine, "x", "1");
    EXPECT_EQ(lastWrite(key), sequence(key, "a"));

    uint64_t s = 0;
    EXPECT_EQ(RegQueryValueSequence(key, "missing", &s), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueSequence(key, "a", nullptr), ERROR_INVALID_PARAMETER);
    // Both queries need a right to read; a handle opened to set values is refused even for a value
    // that exists.
    HKEY setOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Schedule", 0, KEY_SET_VALUE, &setOnly),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueSequence(setOnly, "a", &s), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryKeyLastWrite(setOnly, &s, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(setOnly);
    RegCloseKey(machine);
    RegCloseKey(key);
}

TEST_F(Sequences, AKeysLastWriteFollowsItsValuesAndItsDirectSubkeys) {
    HKEY schedule = create("Software\\Schedule");
    HKEY entry = create("Software\\Schedule\\000");
    HKEY deep = create("Software\\Schedule\\000\\Tuner");
    // The steps run in order on shared keys and build on one another: Video must exist before it
    // is opened again and later deleted, and Name must be gone before the delete that finds
    // nothing. Inserting or moving a step can change what the later ones expect.
    struct Step {
        const char* what;
        std::function<void()> run;
        // A subkey made or deleted marks its direct parent. Creating Audio\Left marks 000, which
        // gains Audio, but not Schedule above it.
        bool schedule, entry, deep;  // whose last write changes
    } steps[] = {
        {"a value of the entry", [&] { setText(entry, "Name", "News"); }, false, true, false},
        {"the same value again", [&] { setText(entry, "Name", "News"); }, false, true, false},
        {"a value further down", [&] { setText(deep, "Channel", "4"); }, false, false, true},
        {"a subkey of the entry", [&] { RegCloseKey(create("Video", entry)); }, false, true, false},
        {"two levels created at once", [&] { RegCloseKey(create("Audio\\Left", entry)); }, false, true,
         false},
        {"an existing key opened to create", [&] { RegCloseKey(create("Video", entry)); }, false, false,
         false},
        {"a value deleted", [&] { ASSERT_EQ(RegDeleteValue(entry, "Name"), ERROR_SUCCESS); }, false, true,
         false},
        {"a missing value deleted", [&] { RegDeleteValue(entry, "Name"); }, false, false, false},
        {"a subkey deleted", [&] { ASSERT_EQ(RegDeleteKey(entry, "Video"), ERROR_SUCCESS); }, false, true,
         false},
        {"a subtree deleted", [&] { ASSERT_EQ(RegDeleteTree(entry, "Audio"), ERROR_SUCCESS); }, false, true,
         false},
        {"a subkey further down", [&] { RegCloseKey(create("Deeper", deep)); }, false, false, true},
        {"a key's values and subkeys deleted",
         [&] { ASSERT_EQ(RegDeleteTree(deep, nullptr), ERROR_SUCCESS); }, false, false, true},
        {"an empty key emptied", [&] { ASSERT_EQ(RegDeleteTree(deep, nullptr), ERROR_SUCCESS); }, false,
         false, false},
        {"its security set",
         [&] {
             // A change of security is no write in this sense: none of the three last writes
             // moves.
             ASSERT_EQ(RegSetKeySecurity(entry, {0, {{RegistryTrustee::Everyone, KEY_READ}}, false}),
                       ERROR_SUCCESS);
         },
         false, false, false},
        {"a reservation added", [&] { RegCloseKey(create("001", schedule)); }, true, false, false},
    };
    for (const auto& step : steps) {
        // Sampled afresh for every step, so the changes of earlier steps do not carry over into
        // the comparison.
        const uint64_t before[] = {lastWrite(schedule), lastWrite(entry), lastWrite(deep)};
        step.run();
        const uint64_t after[] = {lastWrite(schedule), lastWrite(entry), lastWrite(deep)};
        EXPECT_EQ(after[0] != before[0], step.schedule) << step.what << ": Schedule";
        EXPECT_EQ(after[1] != before[1], step.entry) << step.what << ": 000";
        EXPECT_EQ(after[2] != before[2], step.deep) << step.what << ": Tuner";
    }
    RegCloseKey(deep);
    RegCloseKey(entry);
    RegCloseKey(schedule);
}

TEST_F(Sequences, ALastWriteCarriesTheTimeOfTheChange) {
    using namespace std::chrono;
    // The current time in FILETIME's unit, 100 nanoseconds, with the constant shifting the Unix
    // epoch of 1970 to FILETIME's start in 1601.
    auto ticks = [] {
        return static_cast<uint64_t>(
                   duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100) +
               116444736000000000ull;
    };
    // The clock is read on both sides of the creation, so the time stored must lie between the two
    // readings, ends included.
    const uint64_t before = ticks();
    HKEY key = create("Software\\Timed");
    const uint64_t after = ticks();
    uint64_t sequence = 0;
    FILETIME created{};
    ASSERT_EQ(RegQueryKeyLastWrite(key, &sequence, &created), ERROR_SUCCESS);
    EXPECT_GE(fileTimeTicks(created), before);
    EXPECT_LE(fileTimeTicks(created), after);
    EXPECT_NE(sequence, 0u);
    setText(key, "v", "1");
    FILETIME written{};
    ASSERT_EQ(RegQueryKeyLastWrite(key, nullptr, &written), ERROR_SUCCESS);
    // Equality is allowed, as both changes may fall on the same clock reading.
    EXPECT_GE(fileTimeTicks(written), fileTimeTicks(created));
    // A handle to a deleted key says so.
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Timed"), ERROR_SUCCESS);
    // The handle itself is still open and must still be closed; it is the key behind it that is
    // gone.
    EXPECT_EQ(RegQueryKeyLastWrite(key, &sequence, &written), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueSequence(key, "v", &sequence), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

}  // namespace
