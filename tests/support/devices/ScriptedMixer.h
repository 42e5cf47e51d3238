#pragma once
// Mixers of a test's own layout for the mixer interface: any destinations, lines and controls
// (multiple ones included), with switches that make opening, reading the capabilities or reading a
// line's controls fail. Give a list of them with devices::SetMixerDevicesForTesting.

#include <atomic>
#include <string>
#include <vector>

#include "MemoryMixer.h"

namespace testsupport {

class ScriptedMixer : public devices::MemoryMixer {
  public:
    explicit ScriptedMixer(devices::MixerModel model) : MemoryMixer(std::move(model)) {}
    devices::MMRESULT Open(std::unique_ptr<devices::MixerSession>* session) override;

    std::atomic<bool> refuseOpen{false};
    std::atomic<bool> failCaps{false};
    std::atomic<bool> failControls{false};
};

// Layout helpers: a control, a line of controls, a destination of lines.
devices::MixerControlModel ScriptedControl(uint32_t id, uint32_t type, uint32_t flags = 0,
                                           uint32_t items = 0);
devices::MixerLineModel ScriptedLine(const std::string& name, uint32_t componentType, uint32_t channels,
                                     std::vector<devices::MixerControlModel> controls);
// A mixer named `product` with a speakers side and a wave-in side whose sources carry the given
// names (mute and volume on the speaker side, volume on the recording side); ids from `firstId`.
devices::MixerModel ScriptedLayout(const std::string& product, const std::vector<std::string>& speakerSources,
                                   const std::vector<std::string>& recordSources, uint32_t firstId = 1);

}  // namespace testsupport
