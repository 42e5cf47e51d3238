// The registry's write fault seam: the chosen write fails like a failure of the store, alone or
// with the transaction around it.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/RegistryFaults.h"
#include "platform/TempRegistry.h"

using namespace platform;

namespace {

LONG setDword(HKEY key, const char* name, uint32_t value) {
    return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Asks for the size alone, with no buffer, so it tells presence whatever the value's type or
// length.
bool has(HKEY key, const char* name) {
    DWORD size = 0;
    return RegQueryValueEx(key, name, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

TEST(RegistryFaults, TheChosenWriteFailsAloneOrWithItsTransaction) {
    TempRegistry temp;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Faults", 0, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    // Writes are counted from this call: "one" is the first, "two" the second and fails, "three"
    // goes through again.
    RegistryFaults::failWrite(2, ERROR_DISK_FULL);
    EXPECT_EQ(setDword(key, "one", 1), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "two", 2), ERROR_DISK_FULL);
    EXPECT_EQ(setDword(key, "three", 3), ERROR_SUCCESS);
    // The failed write counts as seen too, hence 3 and not 2.
    EXPECT_EQ(RegistryFaults::writesSeen(), 3);
    EXPECT_TRUE(has(key, "one"));
    EXPECT_FALSE(has(key, "two"));
    EXPECT_TRUE(has(key, "three"));

    // Counting starts afresh, so the third write from here is "c". No error code is given, and
    // ERROR_WRITE_FAULT is expected.
    RegistryFaults::failWrite(3);
    const LONG rc = RegRunInTransaction(HKEY_LOCAL_MACHINE, [&] {
        // The error from "c" ends the loop and becomes the result of the transaction; "d" is not
        // tried, and "a" and "b", already written, must go with the rollback.
        for (const char* name : {"a", "b", "c", "d"})
            if (const LONG w = setDword(key, name, 7); w != ERROR_SUCCESS) return w;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    EXPECT_EQ(rc, ERROR_WRITE_FAULT);
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_FALSE(has(key, name)) << name;

    RegistryFaults::reset();
    EXPECT_EQ(setDword(key, "two", 2), ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
