#pragma once
// The few registry shapes the dialog reads and writes: a key closed when it goes, DWORDs, and
// REG_SZ text written with its length and no NUL (as every writer of the system does).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "registry/Registry.h"

namespace scanwick {

class RegKey {
  public:
    RegKey() = default;
    ~RegKey() {
        if (key_) platform::RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    platform::LONG open(platform::HKEY parent, const char* path);
    platform::LONG create(platform::HKEY parent, const char* path);
    platform::HKEY get() const { return key_; }

  private:
    platform::HKEY key_ = nullptr;
};

// The value's text up to its first NUL; nullopt when it cannot be read, or when it takes more than
// `maxBytes` bytes.
std::optional<std::string> readText(platform::HKEY key, const char* name, size_t maxBytes = SIZE_MAX,
                                    platform::DWORD* type = nullptr);
std::optional<std::string> readText(platform::HKEY root, const char* path, const char* name,
                                    size_t maxBytes = SIZE_MAX, platform::DWORD* type = nullptr);
// The value's first 4 bytes; nullopt when it cannot be read.
std::optional<uint32_t> readDword(platform::HKEY key, const char* name);

platform::LONG writeDword(platform::HKEY key, const char* name, uint32_t value);
platform::LONG writeText(platform::HKEY key, const char* name, std::string_view text);

}  // namespace scanwick
