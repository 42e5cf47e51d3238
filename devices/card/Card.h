#pragma once
// One capture card: the tuner, TV sound decoder, crossbar, video decoder and picture controls that
// its device filters show, and the tuner's I2C port that the card vendor's library writes. The
// state is the card's (one per card and process, whatever filters are open); every call takes the
// card's lock and is bounded. A backend (the simulated card, V4L2) applies what the card decides.

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceTypes.h"

namespace devices {

// Crossbar pins: inputs, then outputs, as the card's crossbar numbers them.
inline constexpr int32_t kCrossbarVideoComposite = 0;
inline constexpr int32_t kCrossbarVideoTuner = 1;
inline constexpr int32_t kCrossbarVideoSVideo = 2;
inline constexpr int32_t kCrossbarAudioTuner = 3;
inline constexpr int32_t kCrossbarAudioLine = 4;
inline constexpr int32_t kCrossbarInputs = 5;
inline constexpr int32_t kCrossbarVideoDecoderOut = 0;
inline constexpr int32_t kCrossbarAudioDecoderOut = 1;
inline constexpr int32_t kCrossbarOutputs = 2;
inline constexpr int32_t kCrossbarNone = -1;

// The tuner's I2C address and the band words of its three bands.
inline constexpr uint32_t kTunerI2CAddress = 0xC2;
inline constexpr uint32_t kBandLowVhf = 0x8EA0;   // below 160 MHz
inline constexpr uint32_t kBandHighVhf = 0x8E90;  // 160 MHz up to 454 MHz
inline constexpr uint32_t kBandUhf = 0x8E30;      // 454 MHz and up
// The intermediate frequency the tuner's divider includes.
inline constexpr uint32_t kTunerIntermediateKHz = 58750;

uint32_t BandWordFor(uint32_t carrierKHz);
// divider x 1000 / 16 - IF, in kHz (0 when the divider lies below the IF).
uint32_t DividerCarrierKHz(uint32_t divider);

struct ProcAmpRange {
    int32_t min = 0, max = 0, step = 0, defaultValue = 0;
};

struct I2CWrite {
    uint32_t address = 0, divider = 0, control = 0;
    bool ok = false;
};

class Card : public std::enable_shared_from_this<Card> {
  public:
    explicit Card(std::string name);
    virtual ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // The start of its device filters' friendly names ("<name> TvTuner", ...).
    const std::string& Name() const { return name_; }

    // Tuner (one connection, index 0).
    HRESULT SetCountryCode(int32_t country);
    int32_t CountryCode() const;
    HRESULT SetInputType(int32_t index, TunerInputType type);
    HRESULT GetInputType(int32_t index, TunerInputType* type) const;
    HRESULT SetChannel(int32_t channel);
    int32_t Channel() const;  // 0 before the first channel is put
    HRESULT ChannelRange(int32_t* min, int32_t* max) const;
    HRESULT AutoTune(int32_t channel, int32_t* found);
    int32_t SignalStrength();
    // The vendor library's write to the tuner; false when nothing acknowledged it.
    bool WriteTunerI2C(uint32_t address, uint32_t divider, uint32_t control);
    std::vector<I2CWrite> I2CLog() const;
    void ClearI2CLog();

    // TV sound.
    int32_t SupportedAudioModes() const;
    int32_t AvailableAudioModes();
    HRESULT SetAudioMode(int32_t mode);
    int32_t AudioMode() const;

    // Crossbar.
    static bool CanRoute(int32_t output, int32_t input);
    HRESULT Route(int32_t output, int32_t input);
    HRESULT RoutedTo(int32_t output, int32_t* input) const;
    // A graph connection of the crossbar's video output: refused while refusals are pending.
    HRESULT AcceptVideoOutConnection();
    void SetRefusedConnections(uint32_t count);

    // Video decoder and picture controls.
    int32_t AvailableTVFormats() const { return AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J; }
    HRESULT SetTVFormat(int32_t format);
    int32_t TVFormat() const;
    HRESULT GetProcAmpRange(int32_t property, ProcAmpRange* range);
    HRESULT SetProcAmp(int32_t property, int32_t value, int32_t flags);
    HRESULT GetProcAmp(int32_t property, int32_t* value, int32_t* flags);

    // Fills the video capture filter's bin: its output pads "キャプチャ" (capture) and "プレビュー"
    // (preview), each with its pin name and category.
    virtual HRESULT BuildVideoCapture(GstBin* bin) = 0;

  protected:
    // Forgets the channel and the TV format (for a backend's reset).
    void ResetTuner();

    // Backend steps, called with the card's lock held.
    // S_OK when a station is there, S_FALSE when nothing is.
    virtual HRESULT applyCarrier(uint32_t carrierKHz) = 0;
    virtual bool applyDivider(uint32_t divider, uint32_t control) = 0;
    virtual int32_t signal() = 0;
    // How long after a tune the tuner may take to lock.
    virtual std::chrono::milliseconds lockTime() const = 0;
    virtual int32_t supportedModes() const = 0;
    virtual int32_t availableModes() = 0;
    virtual HRESULT applyAudioMode(int32_t mode) = 0;
    virtual HRESULT applyVideoRoute(int32_t input) = 0;
    virtual HRESULT applyAudioRoute(int32_t input) = 0;
    virtual HRESULT applyTVFormat(int32_t format) = 0;
    virtual HRESULT procAmpRange(int32_t property, ProcAmpRange* range) = 0;
    virtual HRESULT applyProcAmp(int32_t property, int32_t value) = 0;
    virtual HRESULT readProcAmp(int32_t property, int32_t* value) = 0;

    mutable std::mutex mutex_;
    // Read by the backends' streams under the lock.
    TunerInputType inputType_ = TunerInputAntenna;
    int32_t videoRoute_ = kCrossbarVideoTuner;
    int32_t audioRoute_ = kCrossbarAudioTuner;
    int32_t audioMode_ = AMTVAUDIO_MODE_STEREO;
    int32_t country_ = kCountryJapan;

  private:
    std::string name_;
    int32_t channel_ = 0;
    int32_t tvFormat_ = AnalogVideo_NTSC_M;
    uint32_t refusedConnections_ = 0;
    std::deque<I2CWrite> i2cLog_;
};

}  // namespace devices
