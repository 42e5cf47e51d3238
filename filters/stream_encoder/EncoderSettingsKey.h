#pragma once
// One read or write batch on the stream encoder's settings key: the key is opened (created when
// missing) with full access for the batch and closed after it. Every value is a REG_DWORD.
//
// A write is tried a few times. When it still fails, the value is reported with the key and the
// error and the batch writes nothing more (the store is in trouble, and each further try would
// wait out the store's busy bound again); the caller goes on with the value in memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "registry/Registry.h"

namespace ferrolite {

// Under HKEY_CURRENT_USER.
constexpr const char* kEncoderSettingsKey = "Software\\Vantrelle\\MPEG-2 Stream Encoder";
constexpr const char* kEncoderSettingsKeyText =
    "HKEY_CURRENT_USER\\Software\\Vantrelle\\MPEG-2 Stream Encoder";

// Tries of one open or one write before it counts as failed.
constexpr int kRegistryTries = 3;

// Where a value that could not be written is told; the default writes a line to standard error.
using SettingsReport = std::function<void(const std::string& text)>;
SettingsReport StandardErrorReport();

class EncoderSettingsKey {
  public:
    explicit EncoderSettingsKey(const SettingsReport& report);
    ~EncoderSettingsKey();
    EncoderSettingsKey(const EncoderSettingsKey&) = delete;
    EncoderSettingsKey& operator=(const EncoderSettingsKey&) = delete;

    // The value when it is there as a 4-byte REG_DWORD; nothing when it is missing, of another
    // type or size, or the key could not be opened.
    std::optional<uint32_t> Query(const char* name);
    // True when written; false after the tries failed (reported), or without trying once the
    // batch has failed (reported too).
    bool Write(const char* name, uint32_t value);

  private:
    const SettingsReport& report_;
    platform::HKEY key_ = nullptr;
    platform::LONG failure_ = platform::ERROR_SUCCESS;  // the open's or the first failed write's
};

}  // namespace ferrolite
