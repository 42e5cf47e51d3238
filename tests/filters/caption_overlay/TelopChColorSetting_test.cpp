/*
 * Stores colour numbers in the registry and reads them back through readTelopChColor, which must
 * accept a REG_DWORD under the machine's Common key. Each case makes its TempRegistry before it
 * writes, and each refused value differs from an accepted one in its type or its root key.
 */
#include "TelopChColorSetting.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CTelopInPlaceFilter.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"

using namespace scrivlet;
using namespace platform;

namespace {

// A failed ASSERT_EQ leaves only this helper; the calling test runs on to its own expectations.
void store(const char* keyName, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "telopchcolor", type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

TEST(TelopChColorSetting, ReadsADwordFromTheMachineCommonKey) {
    TempRegistry registry;
    EXPECT_EQ(readTelopChColor(), std::nullopt) << "no key";
    const DWORD yellow = 7;
    store("Software\\Vantrelle\\Pellix\\Common", REG_DWORD, &yellow, sizeof yellow);
    // The setting comes back as the stored number; the filter turns 7 into 0x00FFFF, which is red
    // plus green because a COLORREF keeps red in its low byte.
    EXPECT_EQ(readTelopChColor(), 7u);
    // Made with the stored value, the filter draws its label in that colour.
    EXPECT_EQ(CTelopInPlaceFilter({nullptr, readTelopChColor, {}}).LabelColour().ref, 0x00FFFFu);
}

TEST(TelopChColorSetting, AnythingButADwordCountsAsMissing) {
    const char* key = "SOFTWARE\\Vantrelle\\Pellix\\Common";
    {
        TempRegistry registry;
        store(key, REG_SZ, "2", 2);
        EXPECT_EQ(readTelopChColor(), std::nullopt);
    }
    {
        TempRegistry registry;
        // Read as a little-endian number these bytes are 2, so they are refused for how they are
        // stored, not for their value.
        const uint8_t two[] = {2, 0};
        store(key, REG_BINARY, two, sizeof two);
        EXPECT_EQ(readTelopChColor(), std::nullopt);
    }
    {
        // The same value in the user's store is not the machine's.
        TempRegistry registry;
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &k, nullptr), ERROR_SUCCESS);
        const DWORD blue = 2;
        ASSERT_EQ(
            RegSetValueEx(k, "TelopChColor", REG_DWORD, reinterpret_cast<const BYTE*>(&blue), sizeof blue),
            ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_EQ(readTelopChColor(), std::nullopt);
    }
}
