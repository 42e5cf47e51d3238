#pragma once
// What the recording tests add to the capture rig: a folder for the recordings, the encoder's
// statistics read back from its settings key, and the capture pin's current format.

#include <filesystem>
#include <optional>
#include <string>

#include "CaptureRig.h"
#include "registry/Registry.h"
#include "support/TempDir.h"

namespace brisklettest {

inline constexpr const char* kEncoderKey = "Software\\Vantrelle\\MPEG-2 Stream Encoder";

class RecordingTest : public CaptureTest {
  protected:
    std::string file(const std::string& name = "rec.mpg") const { return dir.path() + "/" + name; }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    // A value the encoder keeps under its key (statistics such as "SumFrame").
    static std::optional<uint32_t> encoderValue(const char* name) {
        platform::HKEY key = nullptr;
        if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, kEncoderKey, 0, platform::KEY_READ, &key) !=
            platform::ERROR_SUCCESS)
            return std::nullopt;
        platform::DWORD type = 0, value = 0, size = sizeof value;
        const bool ok = platform::RegQueryValueEx(key, name, &type, reinterpret_cast<platform::BYTE*>(&value),
                                                  &size) == platform::ERROR_SUCCESS &&
                        type == platform::REG_DWORD;
        platform::RegCloseKey(key);
        return ok ? std::optional<uint32_t>(value) : std::nullopt;
    }

    media::MediaType captureFormat() {
        media::MediaType type;
        EXPECT_EQ(capture().m_pCaptureConfig->GetFormat(&type), media::S_OK);
        return type;
    }

    testsupport::TempDir dir;
};

}  // namespace brisklettest
