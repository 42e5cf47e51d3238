#pragma once
// What the facade's tests share: an empty registry, the fake clock (the start-up wait passes at
// once), the simulated sound card's mixer as the only one, and values written under the layer's
// and the application's keys.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Gantrel.h"
#include "Mixer.h"
#include "MixerBackend.h"
#include "SimulatedSoundCard.h"
#include "platform/FakeClock.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"

namespace gantreltest {

inline constexpr const char* kLayerKey = "Software\\Vantrelle\\Pellix\\Gantrel";
inline constexpr const char* kAppPathKey = "Software\\Vantrelle\\Pellix\\AppPath";

inline void setValue(const char* key, const char* name, uint32_t type, const void* data, uint32_t size) {
    platform::HKEY k = nullptr;
    ASSERT_EQ(
        platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &k, nullptr),
        0);
    ASSERT_EQ(platform::RegSetValueEx(k, name, type, static_cast<const platform::BYTE*>(data), size), 0);
    platform::RegCloseKey(k);
}
// The string's bytes, without the NUL unless `withNul`.
inline void setString(const char* key, const char* name, const std::string& text, bool withNul = false) {
    setValue(key, name, platform::REG_SZ, text.c_str(),
             static_cast<uint32_t>(text.size() + (withNul ? 1 : 0)));
}

class GantrelTest : public testing::Test {
  protected:
    GantrelTest() {
        clock.setAutoAdvance(true);
        devices::SimulatedSoundCard::Instance()->Reset();
        devices::SetMixerDevicesForTesting({devices::SimulatedSoundCard::Instance()->Mixer()});
    }
    ~GantrelTest() override {
        EXPECT_EQ(devices::OpenMixerCount(), 0u) << "a mixer was left open";
        devices::ResetMixerDevices();
        devices::SimulatedSoundCard::Instance()->Reset();
    }
    // The simulated mixer's control of a source line.
    static std::vector<uint32_t> speakerValues(const char* source, uint32_t type) {
        auto mixer = devices::SimulatedSoundCard::Instance()->Mixer();
        return mixer->Values(mixer->FindControl(devices::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, source, type));
    }
    static void setSpeakerMute(const char* source, uint32_t mute) {
        auto mixer = devices::SimulatedSoundCard::Instance()->Mixer();
        mixer->SetValues(mixer->FindControl(devices::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, source,
                                            devices::MIXERCONTROL_CONTROLTYPE_MUTE),
                         {mute});
    }
    static uint32_t muted(const char* source) {
        return speakerValues(source, devices::MIXERCONTROL_CONTROLTYPE_MUTE).at(0);
    }

    platform::TempRegistry registry;
    platform::FakeClock clock;
};

}  // namespace gantreltest
