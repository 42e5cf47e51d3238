/*
 * Holds the state of a capture card and checks requests before a backend carries them out. A
 * typical setter validates its arguments, takes the lock, calls the backend's apply step and
 * stores the new value only if that succeeded, so a refused change leaves the old value readable.
 * The mutex is not recursive: backend steps run with it held and must not call the public methods
 * that lock it. AutoTune is built from such public calls and therefore holds no lock across them.
 */
#include "Card.h"

#include "CarrierTables.h"
#include "clock/Clock.h"

namespace devices {
namespace {

// Upper bound of the I2C log; the oldest entry makes room for a new one.
constexpr size_t kI2CLogEntries = 4096;

// Accepts a language with or without mono or stereo, but not zero or an unknown bit. Clearing the
// lowest set bit of the language part leaves zero exactly when there is at most one language.
bool validAudioMode(int32_t mode) {
    const int32_t base = mode & (AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO);
    const int32_t language = mode & (AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_LANG_C);
    const int32_t known = AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A |
                          AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_LANG_C;
    if (mode == 0 || (mode & ~known)) return false;
    // At most one of mono/stereo and at most one language.
    return base != (AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO) && (language & (language - 1)) == 0;
}

}  // namespace

uint32_t BandWordFor(uint32_t carrierKHz) {
    if (carrierKHz >= 454000) return kBandUhf;
    if (carrierKHz < 160000) return kBandLowVhf;
    return kBandHighVhf;
}

// One divider step is 62.5 kHz. Divider 2400 gives 150000 kHz, less 58750 is a carrier of 91250
// kHz. Multiplying before dividing keeps the part steps: 2401 gives 150062, not 150000.
uint32_t DividerCarrierKHz(uint32_t divider) {
    const uint64_t kHz = static_cast<uint64_t>(divider) * 1000 / 16;
    return kHz > kTunerIntermediateKHz ? static_cast<uint32_t>(kHz - kTunerIntermediateKHz) : 0;
}

Card::Card(std::string name) : name_(std::move(name)) {}
Card::~Card() = default;

HRESULT Card::SetCountryCode(int32_t country) {
    if (country != kCountryJapan) return media::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    country_ = country;
    return media::S_OK;
}

int32_t Card::CountryCode() const {
    std::lock_guard lock(mutex_);
    return country_;
}

// Stores the input without retuning. The next SetChannel looks its carrier up for this input, and
// ChannelRange follows it at once.
HRESULT Card::SetInputType(int32_t index, TunerInputType type) {
    if (index != 0 || (type != TunerInputAntenna && type != TunerInputCable)) return media::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    inputType_ = type;
    return media::S_OK;
}

HRESULT Card::GetInputType(int32_t index, TunerInputType* type) const {
    if (!type) return media::E_POINTER;
    if (index != 0) return media::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *type = inputType_;
    return media::S_OK;
}

// S_FALSE, no station there, counts as success: the channel is remembered and S_FALSE reaches the
// caller. An unknown channel or a backend failure leaves the earlier channel in place.
HRESULT Card::SetChannel(int32_t channel) {
    std::lock_guard lock(mutex_);
    auto carrier = ChannelCarrierKHz(inputType_, channel);
    if (!carrier) return media::E_INVALIDARG;
    HRESULT hr = applyCarrier(*carrier);
    if (media::FAILED(hr)) return hr;
    channel_ = channel;
    return hr;
}

// Takes the lock itself, so a backend must not call it from one of its apply steps.
void Card::ResetTuner() {
    std::lock_guard lock(mutex_);
    channel_ = 0;
    tvFormat_ = AnalogVideo_NTSC_M;
}

int32_t Card::Channel() const {
    std::lock_guard lock(mutex_);
    return channel_;
}

HRESULT Card::ChannelRange(int32_t* min, int32_t* max) const {
    if (!min || !max) return media::E_POINTER;
    std::lock_guard lock(mutex_);
    *min = 1;
    *max = inputType_ == TunerInputAntenna ? kAntennaChannels : kCableChannels;
    return media::S_OK;
}

// Finding nothing is still S_OK, with *found at 0, and the card stays on the channel tried.
HRESULT Card::AutoTune(int32_t channel, int32_t* found) {
    if (!found) return media::E_POINTER;
    *found = 0;
    HRESULT hr = SetChannel(channel);
    if (media::FAILED(hr)) return hr;
    std::chrono::milliseconds settle;
    {
        // lockTime() is a backend step and needs the lock, which SetChannel has released by now.
        std::lock_guard lock(mutex_);
        settle = lockTime();
    }
    // The lock is not held while the tuner settles: other calls go on meanwhile. The wait follows
    // the process clock, so a test's fake clock runs a whole scan at once.
    const auto deadline = platform::BootClock::now() + settle + std::chrono::milliseconds(50);
    // The signal is read before the deadline is checked, so it is read at least once. With a lock
    // time of 200 ms the polling goes on for about 250 ms.
    for (;;) {
        if (SignalStrength() > 0) {
            *found = 1;
            break;
        }
        if (platform::BootClock::now() >= deadline) break;
        platform::sleepMs(10);
    }
    return media::S_OK;
}

// Negative backend readings become 0, which AutoTune takes as no signal.
int32_t Card::SignalStrength() {
    std::lock_guard lock(mutex_);
    const int32_t s = signal();
    return s > 0 ? s : 0;
}

// Writes that fail the checks never reach the backend but are logged too, with ok false. The
// channel number is not touched, so Channel() still gives the one from SetChannel.
bool Card::WriteTunerI2C(uint32_t address, uint32_t divider, uint32_t control) {
    std::lock_guard lock(mutex_);
    // Only the tuner answers; its divider has 15 bits.
    bool ok =
        address == kTunerI2CAddress && divider != 0 && divider < 0x8000 && applyDivider(divider, control);
    if (i2cLog_.size() == kI2CLogEntries) i2cLog_.pop_front();
    i2cLog_.push_back({address, divider, control, ok});
    return ok;
}

std::vector<I2CWrite> Card::I2CLog() const {
    std::lock_guard lock(mutex_);
    return {i2cLog_.begin(), i2cLog_.end()};
}

void Card::ClearI2CLog() {
    std::lock_guard lock(mutex_);
    i2cLog_.clear();
}

int32_t Card::SupportedAudioModes() const {
    std::lock_guard lock(mutex_);
    return supportedModes();
}

int32_t Card::AvailableAudioModes() {
    std::lock_guard lock(mutex_);
    return availableModes();
}

// Checks against the modes the card supports, not those available at the moment, so a mode can be
// chosen before a broadcast offers it.
HRESULT Card::SetAudioMode(int32_t mode) {
    std::lock_guard lock(mutex_);
    if (!validAudioMode(mode) || (mode & ~supportedModes())) return media::E_INVALIDARG;
    HRESULT hr = applyAudioMode(mode);
    if (media::SUCCEEDED(hr)) audioMode_ = mode;
    return hr;
}

int32_t Card::AudioMode() const {
    std::lock_guard lock(mutex_);
    return audioMode_;
}

// Video inputs go to the video output and audio inputs to the audio output. kCrossbarNone is
// accepted for both and disconnects the output.
bool Card::CanRoute(int32_t output, int32_t input) {
    if (output == kCrossbarVideoDecoderOut)
        return input == kCrossbarNone || input == kCrossbarVideoComposite || input == kCrossbarVideoTuner ||
               input == kCrossbarVideoSVideo;
    if (output == kCrossbarAudioDecoderOut)
        return input == kCrossbarNone || input == kCrossbarAudioTuner || input == kCrossbarAudioLine;
    return false;
}

HRESULT Card::Route(int32_t output, int32_t input) {
    if (!CanRoute(output, input)) return media::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (output == kCrossbarVideoDecoderOut) {
        HRESULT hr = applyVideoRoute(input);
        if (media::SUCCEEDED(hr)) videoRoute_ = input;
        return hr;
    }
    // CanRoute has refused other outputs, so this one is the audio output.
    HRESULT hr = applyAudioRoute(input);
    if (media::SUCCEEDED(hr)) audioRoute_ = input;
    return hr;
}

HRESULT Card::RoutedTo(int32_t output, int32_t* input) const {
    if (!input) return media::E_POINTER;
    if (output != kCrossbarVideoDecoderOut && output != kCrossbarAudioDecoderOut) return media::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *input = output == kCrossbarVideoDecoderOut ? videoRoute_ : audioRoute_;
    return media::S_OK;
}

// Each refusal uses up one of the count: after SetRefusedConnections(2), two attempts fail and the
// third connects.
HRESULT Card::AcceptVideoOutConnection() {
    std::lock_guard lock(mutex_);
    if (refusedConnections_ == 0) return media::S_OK;
    --refusedConnections_;
    return media::VFW_E_CANNOT_CONNECT;
}

void Card::SetRefusedConnections(uint32_t count) {
    std::lock_guard lock(mutex_);
    refusedConnections_ = count;
}

// Takes exactly one format. The two combined, as AvailableTVFormats reports them, are refused.
HRESULT Card::SetTVFormat(int32_t format) {
    if (format != AnalogVideo_NTSC_M && format != AnalogVideo_NTSC_M_J) return media::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    HRESULT hr = applyTVFormat(format);
    if (media::SUCCEEDED(hr)) tvFormat_ = format;
    return hr;
}

int32_t Card::TVFormat() const {
    std::lock_guard lock(mutex_);
    return tvFormat_;
}

HRESULT Card::GetProcAmpRange(int32_t property, ProcAmpRange* range) {
    if (!range) return media::E_POINTER;
    if (property < 0 || property >= kVideoProcAmpProperties) return E_PROP_ID_UNSUPPORTED;
    std::lock_guard lock(mutex_);
    return procAmpRange(property, range);
}

// The range check and the change happen under one lock. Only the manual flag is accepted, and the
// value need not fall on the range's step.
HRESULT Card::SetProcAmp(int32_t property, int32_t value, int32_t flags) {
    if (property < 0 || property >= kVideoProcAmpProperties) return E_PROP_ID_UNSUPPORTED;
    std::lock_guard lock(mutex_);
    ProcAmpRange range;
    HRESULT hr = procAmpRange(property, &range);
    if (media::FAILED(hr)) return hr;
    if (flags != VideoProcAmp_Flags_Manual || value < range.min || value > range.max)
        return media::E_INVALIDARG;
    return applyProcAmp(property, value);
}

HRESULT Card::GetProcAmp(int32_t property, int32_t* value, int32_t* flags) {
    if (!value || !flags) return media::E_POINTER;
    if (property < 0 || property >= kVideoProcAmpProperties) return E_PROP_ID_UNSUPPORTED;
    std::lock_guard lock(mutex_);
    HRESULT hr = readProcAmp(property, value);
    // The flags are written only when the read succeeded.
    if (media::SUCCEEDED(hr)) *flags = VideoProcAmp_Flags_Manual;
    return hr;
}

}  // namespace devices
