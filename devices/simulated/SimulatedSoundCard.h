#pragma once
// The simulated sound card ("Crystal Simulated Audio"), the default sound card: inputs "AUX"
// (fed by the simulated capture card's sound decoder), "Line" and "Mic" (nothing plugged in), and a
// mixer with speaker sources "CD", "AUX", "Line", "Wave" (mute and volume) and wave-in sources
// "AUX", "Line", "Mic" (recording level). The recording level of the captured input scales what
// is captured (0 is silence). The speaker side sets what would be heard, not what is recorded.

#include <memory>
#include <mutex>

#include "MemoryMixer.h"
#include "SoundCard.h"

namespace devices {

inline constexpr const char* kSimulatedSoundCardName = "Crystal Simulated Audio";

class SimulatedCard;

class SimulatedSoundCard : public SoundCard {
  public:
    static std::shared_ptr<SimulatedSoundCard> Instance();
    SimulatedSoundCard();

    std::vector<std::string> Inputs() const override;
    HRESULT SetInputEnabled(const std::string& input, bool enable) override;
    HRESULT InputEnabled(const std::string& input, bool* enabled) override;
    HRESULT BuildAudioCapture(GstBin* bin) override;

    std::shared_ptr<MemoryMixer> Mixer() const { return mixer_; }
    // The enabled input ("" for none) and its recording levels per channel (0..0xFFFF).
    std::string CapturedInput() const;
    void RecordLevels(const std::string& input, uint32_t* left, uint32_t* right) const;
    // Back to the state of a fresh machine: "AUX" enabled, the mixer's defaults.
    void Reset();

  private:
    mutable std::mutex mutex_;
    std::string enabled_;
    std::shared_ptr<MemoryMixer> mixer_;
};

}  // namespace devices
