#pragma once
// The simulated capture card ("Brivon"), the default card on every machine: a tuner that receives
// the stations of its configuration, a sound decoder with their tones, a crossbar, a decoder whose
// picture controls change the picture, and pictures that carry the machine-readable band. Test
// switches: the tuner's lock delay, the crossbar's refused connections, a stall of the pictures, a
// share of frames lost.

#include <atomic>
#include <chrono>
#include <memory>

#include "Band.h"
#include "Card.h"
#include "CardConfig.h"
#include "Scene.h"
#include "clock/Clock.h"

namespace devices {

inline constexpr const char* kSimulatedCardName = "Brivon";
// The sound of the card's line input (composite and S-video).
inline constexpr uint32_t kLineInToneHz = 1000;

// What the card's video decoder shows now.
struct SimulatedPicture {
    Scene scene = Scene::Snow;
    bool hasBand = false;
    BandWord band;  // frame 0: each frame stamps its own number
    PictureControls controls;
    friend bool operator==(const SimulatedPicture&, const SimulatedPicture&) = default;
};

// What the card's sound decoder gives on each side: up to two tones mixed, or silence.
struct SimulatedSound {
    uint32_t left[2] = {0, 0};
    uint32_t right[2] = {0, 0};
};

class SimulatedCard : public Card {
  public:
    // The process's one simulated card.
    static std::shared_ptr<SimulatedCard> Instance();
    explicit SimulatedCard(CardConfig config);

    // Replaces the stations and switches (the tuned carrier stays).
    void Configure(const CardConfig& config);
    // Back to a fresh machine's card: its configuration read again, nothing tuned, the crossbar,
    // sound mode and picture controls at their defaults, no stall, no refusals, an empty I2C log.
    void Reset();
    void SetLockDelay(std::chrono::milliseconds delay);
    // While stalled the capture pins deliver no frames; the frames the stall took are missing
    // afterwards (the card's frame count follows the clock), as a real card's would be.
    void SetStalled(bool stalled);
    bool Stalled() const { return stalled_.load(); }
    // `percent` of the frames (0..100, spread evenly) never leave the card.
    void SetFrameLoss(int percent);
    bool LosesFrame(uint64_t frame) const;

    // The carrier the tuner is on (0 before the first tune) and whether its band word was right.
    uint32_t TunedCarrierKHz() const;
    SimulatedPicture Picture();
    SimulatedSound Sound();

    HRESULT BuildVideoCapture(GstBin* bin) override;

  protected:
    HRESULT applyCarrier(uint32_t carrierKHz) override;
    bool applyDivider(uint32_t divider, uint32_t control) override;
    int32_t signal() override;
    std::chrono::milliseconds lockTime() const override;
    int32_t supportedModes() const override;
    int32_t availableModes() override;
    HRESULT applyAudioMode(int32_t) override { return media::S_OK; }
    HRESULT applyVideoRoute(int32_t) override { return media::S_OK; }
    HRESULT applyAudioRoute(int32_t) override { return media::S_OK; }
    HRESULT applyTVFormat(int32_t) override { return media::S_OK; }
    HRESULT procAmpRange(int32_t property, ProcAmpRange* range) override;
    HRESULT applyProcAmp(int32_t property, int32_t value) override;
    HRESULT readProcAmp(int32_t property, int32_t* value) override;

  private:
    // The station the tuner is locked onto, or null (with the lock held).
    const Station* lockedStation() const;

    CardConfig config_;
    uint32_t carrierKHz_ = 0;
    bool bandRight_ = false;
    platform::BootClock::time_point tunedAt_{};  // the lock delay runs on the process clock
    std::chrono::milliseconds lockDelay_{0};
    PictureControls controls_;
    std::atomic<bool> stalled_{false};
    std::atomic<int> lossPercent_{0};
};

}  // namespace devices
