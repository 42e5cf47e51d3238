#pragma once
// A fresh registry with the channel table and the shared settings imported with pellix-reg, a fake
// free space (100 GB unless a test sets it) and a fixed local time for the change stamp.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "FreeSpace.h"
#include "LocalTime.h"
#include "platform/TempRegistry.h"

namespace calendrixtest {

inline constexpr uint64_t GiB = 1ull << 30;
inline constexpr const char* scheduleKey = "HKLM\\Software\\Vantrelle\\Pellix\\1.0\\Schedule";
inline constexpr const char* guideKey = "HKLM\\Software\\Corvane\\GuideDeck\\Dunmarra\\Schedule";
inline constexpr const char* commonKey = "HKLM\\Software\\Vantrelle\\Pellix\\Common";

// pellix-reg with arguments; its output, or a test failure when it fails.
std::string pellixReg(const std::vector<std::string>& arguments, bool mayFail = false);
// Imports a fixture file of this folder, or a text.
void importFixture(const char* file);
void importText(const std::string& text);
// The text export of a key, "" when it is missing.
std::string exportKey(const std::string& key);

class StoreTest : public ::testing::Test {
  protected:
    StoreTest();
    ~StoreTest() override;

    std::optional<uint64_t> free = 100 * GiB;  // what the disk has
    std::string askedPath;                     // the folder the free space was asked for
    platform::TempRegistry temp;

  private:
    calendrix::FreeSpaceSource previousSpace_;
    calendrix::LocalTimeSource previousTime_;
};

}  // namespace calendrixtest

namespace calendrixtest {

// One reservation in the import text form.
struct EntrySpec {
    std::string key = scheduleKey;
    std::string subkey = "000";
    std::string date = "05/04/2003", time = "21:00";
    uint32_t duration = 3600;
    std::string feature = "DSVCAP";
    int quality = 4;  // -1: no Capture subkey
    int channel = 1;
    std::string name = "a programme";
};
std::string entryText(const EntrySpec& entry);

}  // namespace calendrixtest
