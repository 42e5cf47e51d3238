#pragma once
// The stream encoder's settings key in a temporary registry, as a test sees it: values put in
// before a case, and the key's export (the registry tool's dump) read back after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EncoderSettingsKey.h"
#include "RegTree.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"

namespace ferrolite::testing {

inline constexpr const char* kKey = "Software\\Vantrelle\\MPEG-2 Stream Encoder";

class EncoderStore {
  public:
    void Put(const char* name, uint32_t value) { PutRaw(name, platform::REG_DWORD, &value, sizeof value); }
    void PutRaw(const char* name, uint32_t type, const void* data, uint32_t size) {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, kKey, 0, platform::KEY_ALL_ACCESS,
                                           &key, nullptr),
                  platform::ERROR_SUCCESS);
        EXPECT_EQ(platform::RegSetValueEx(key, name, type, static_cast<const uint8_t*>(data), size),
                  platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
    }

    // Several values in one transaction (one write to disk instead of one each).
    void PutAll(const std::vector<std::pair<std::string, uint32_t>>& values) {
        const platform::LONG rc = platform::RegRunInTransaction(platform::HKEY_CURRENT_USER, [&] {
            for (const auto& [name, value] : values)
                Put(name.c_str(), value);
            return platform::ERROR_SUCCESS;
        });
        EXPECT_EQ(rc, platform::ERROR_SUCCESS);
    }

    // The export of the key; empty when the key does not exist.
    std::string Dump() const {
        std::string text;
        if (pellixreg::exportTree({platform::HKEY_CURRENT_USER, kKey}, text) != platform::ERROR_SUCCESS)
            return {};
        return text;
    }

    // The value lines of the export, in the order the values were created.
    std::vector<std::string> ValueLines() const {
        std::vector<std::string> lines;
        const std::string text = Dump();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (text[start] == '"') lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // A REG_DWORD as the export shows it; nothing when it is missing or of another type.
    std::optional<uint32_t> Held(const std::string& name) const {
        const std::string prefix = "\"" + name + "\"=dword:";
        for (const std::string& line : ValueLines())
            if (line.compare(0, prefix.size(), prefix) == 0) return std::stoul(line.substr(prefix.size()));
        return std::nullopt;
    }

  private:
    platform::TempRegistry registry_;
};

// Collects what the filter reports, from any thread.
class ReportRecorder {
  public:
    SettingsReport Sink() {
        return [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            texts_.push_back(text);
        };
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

}  // namespace ferrolite::testing
