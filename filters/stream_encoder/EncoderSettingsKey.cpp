/*
 * Opens the settings key in the constructor, serves reads and writes through that one handle, and
 * closes it in the destructor. The open's error stays in failure_, so on a batch whose open failed
 * Query answers nothing and Write goes straight to its report.
 */
#include "EncoderSettingsKey.h"

#include <cstdio>

namespace ferrolite {

using namespace platform;

SettingsReport StandardErrorReport() {
    return [](const std::string& text) { std::fprintf(stderr, "Ferrolite: %s\n", text.c_str()); };
}

EncoderSettingsKey::EncoderSettingsKey(const SettingsReport& report) : report_(report) {
    for (int i = 0; i < kRegistryTries; ++i) {
        failure_ = RegCreateKeyEx(HKEY_CURRENT_USER, kEncoderSettingsKey, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, &key_, nullptr);
        if (failure_ == ERROR_SUCCESS) return;
        // Cleared after a failed try, because Query and the destructor judge by key_ alone whether
        // there is a key to use or close.
        key_ = nullptr;
    }
}

EncoderSettingsKey::~EncoderSettingsKey() {
    if (key_) RegCloseKey(key_);
}

std::optional<uint32_t> EncoderSettingsKey::Query(const char* name) {
    if (!key_) return std::nullopt;
    uint32_t value = 0;
    // size goes in as the buffer's capacity and comes back as the stored length, which lets the
    // check below turn away a shorter value.
    DWORD type = REG_NONE, size = sizeof value;
    if (RegQueryValueEx(key_, name, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_DWORD || size != sizeof value) return std::nullopt;
    return value;
}

bool EncoderSettingsKey::Write(const char* name, uint32_t value) {
    if (failure_ == ERROR_SUCCESS) {
        for (int i = 0; i < kRegistryTries; ++i) {
            const LONG rc =
                RegSetValueEx(key_, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
            if (rc == ERROR_SUCCESS) return true;
            failure_ = rc;
        }
    }
    if (report_)
        report_(std::string(kEncoderSettingsKeyText) + ": \"" + name + "\" = " + std::to_string(value) +
                " was not written (error " + std::to_string(failure_) + "); the value in memory is used");
    return false;
}

}  // namespace ferrolite
