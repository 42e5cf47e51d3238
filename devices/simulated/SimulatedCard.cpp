/*
 * Models the card as a few stored settings from which signal, picture and sound are computed
 * whenever they are asked for; no thread runs here. Tuning stores a carrier, whether the band was
 * right and the time, and lockedStation() turns these into a station or null for signal(),
 * availableModes(), Picture() and Sound(). Picture() and Sound() take mutex_ themselves, while the
 * overrides that touch this state and lockedStation() take no lock and need it held. The stall and
 * loss switches are atomics outside that lock.
 */
#include "SimulatedCard.h"

#include <algorithm>

#include "SimulatedVideoSource.h"
#include "clock/Clock.h"

namespace devices {
namespace {

// The decoder's picture controls: brightness, contrast, hue, saturation, gamma and colour enable.
struct ControlDef {
    int32_t property;
    ProcAmpRange range;
    // A pointer to member, so one table row both describes a control and says where its value
    // lives in controls_.
    int32_t PictureControls::*value;
};
const ControlDef kControls[] = {
    {VideoProcAmp_Brightness, {0, 255, 1, 128}, &PictureControls::brightness},
    {VideoProcAmp_Contrast, {0, 255, 1, 128}, &PictureControls::contrast},
    {VideoProcAmp_Hue, {-180, 180, 1, 0}, &PictureControls::hue},
    {VideoProcAmp_Saturation, {0, 255, 1, 128}, &PictureControls::saturation},
    {VideoProcAmp_Gamma, {1, 500, 1, 100}, &PictureControls::gamma},
    {VideoProcAmp_ColorEnable, {0, 1, 1, 1}, &PictureControls::colorEnable},
};

// Null means the card lacks the property, which the three procamp overrides report as
// E_PROP_ID_UNSUPPORTED.
const ControlDef* findControl(int32_t property) {
    for (auto& c : kControls)
        if (c.property == property) return &c;
    return nullptr;
}

constexpr int32_t kStrength = 80;

}  // namespace

std::shared_ptr<SimulatedCard> SimulatedCard::Instance() {
    // Built at the first call; C++ makes concurrent first callers wait for the one construction.
    static std::shared_ptr<SimulatedCard> card = std::make_shared<SimulatedCard>(LoadCardConfig());
    return card;
}

SimulatedCard::SimulatedCard(CardConfig config) : Card(kSimulatedCardName) {
    Configure(config);
}

void SimulatedCard::Configure(const CardConfig& config) {
    {
        std::lock_guard lock(mutex_);
        config_ = config;
        // Overwrites a delay set earlier through SetLockDelay().
        lockDelay_ = std::chrono::milliseconds(config.lockDelayMs);
    }
    SetRefusedConnections(config.refusedConnections);
}

void SimulatedCard::Reset() {
    // Configure() locks for itself, so it runs before the block below and not inside it.
    Configure(LoadCardConfig());
    {
        std::lock_guard lock(mutex_);
        // Either of these two values alone makes lockedStation() return null, so tunedAt_ can keep
        // its old time.
        carrierKHz_ = 0;
        bandRight_ = false;
        controls_ = PictureControls{};
        inputType_ = TunerInputAntenna;
        videoRoute_ = kCrossbarVideoTuner;
        audioRoute_ = kCrossbarAudioTuner;
        audioMode_ = AMTVAUDIO_MODE_STEREO;
    }
    ResetTuner();
    ClearI2CLog();
    stalled_ = false;
    lossPercent_ = 0;
}

void SimulatedCard::SetLockDelay(std::chrono::milliseconds delay) {
    // The delay is compared at each query, so a change also affects a tune already under way:
    // going from 500 ms to 0 locks at once.
    std::lock_guard lock(mutex_);
    lockDelay_ = delay;
}

void SimulatedCard::SetStalled(bool stalled) {
    stalled_.store(stalled);
}

void SimulatedCard::SetFrameLoss(int percent) {
    // A negative value would turn into a huge number in LosesFrame()'s unsigned arithmetic; -5
    // becomes 0 here.
    lossPercent_.store(std::clamp(percent, 0, 100));
}

bool SimulatedCard::LosesFrame(uint64_t frame) const {
    // Frame n is lost when the share lost so far, rounded down, grows at n.
    const uint64_t p = static_cast<uint64_t>(lossPercent_.load());
    // At 25 percent, frame 3 is lost because 100/100 = 1 differs from 75/100 = 0, while frames 0
    // to 2 stay at 0 and are kept; the next loss is frame 7. The answer depends on the number
    // alone, so both pins lose the same frames.
    return (frame + 1) * p / 100 != frame * p / 100;
}

uint32_t SimulatedCard::TunedCarrierKHz() const {
    std::lock_guard lock(mutex_);
    return carrierKHz_;
}

const Station* SimulatedCard::lockedStation() const {
    if (!bandRight_ || carrierKHz_ == 0) return nullptr;
    // Tuned at 1000 ms with a delay of 300 ms, the result is null up to 1299 ms and a station can
    // be found from 1300 ms on.
    if (platform::BootClock::now() < tunedAt_ + lockDelay_) return nullptr;
    return config_.Find(inputType_, carrierKHz_);
}

HRESULT SimulatedCard::applyCarrier(uint32_t carrierKHz) {
    carrierKHz_ = carrierKHz;
    bandRight_ = true;  // the driver picks the band itself
    tunedAt_ = platform::BootClock::now();
    // S_FALSE still counts as success: the carrier is kept although no station is there. The
    // lookup ignores the lock delay, so S_OK does not mean that signal() is already above 0.
    return config_.Find(inputType_, carrierKHz) ? media::S_OK : media::S_FALSE;
}

bool SimulatedCard::applyDivider(uint32_t divider, uint32_t control) {
    carrierKHz_ = DividerCarrierKHz(divider);
    // The control word must equal the one for the carrier just computed, or no station locks even
    // if one transmits there.
    bandRight_ = control == BandWordFor(carrierKHz_);
    // Each tune restarts the lock delay, even one to the same carrier.
    tunedAt_ = platform::BootClock::now();
    return true;
}

// All or nothing, and 0 during the lock delay too.
int32_t SimulatedCard::signal() {
    return lockedStation() ? kStrength : 0;
}

std::chrono::milliseconds SimulatedCard::lockTime() const {
    return lockDelay_;
}

int32_t SimulatedCard::supportedModes() const {
    return AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B |
           AMTVAUDIO_MODE_LANG_C;
}

// The answer changes with the lock: a stereo station reports mono alone until the delay is over,
// then mono and stereo.
int32_t SimulatedCard::availableModes() {
    const Station* s = lockedStation();
    if (!s || s->kind == SoundKind::Mono) return AMTVAUDIO_MODE_MONO;
    if (s->kind == SoundKind::Stereo) return AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO;
    return AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_LANG_C;
}

HRESULT SimulatedCard::procAmpRange(int32_t property, ProcAmpRange* range) {
    const ControlDef* c = findControl(property);
    if (!c) return E_PROP_ID_UNSUPPORTED;
    *range = c->range;
    return media::S_OK;
}

HRESULT SimulatedCard::applyProcAmp(int32_t property, int32_t value) {
    const ControlDef* c = findControl(property);
    if (!c) return E_PROP_ID_UNSUPPORTED;
    // The change shows up in the next Picture(), which then compares unequal to the one the video
    // source last prepared.
    controls_.*(c->value) = value;
    return media::S_OK;
}

HRESULT SimulatedCard::readProcAmp(int32_t property, int32_t* value) {
    const ControlDef* c = findControl(property);
    if (!c) return E_PROP_ID_UNSUPPORTED;
    *value = controls_.*(c->value);
    return media::S_OK;
}

SimulatedPicture SimulatedCard::Picture() {
    std::lock_guard lock(mutex_);
    // Starts as snow without a band, and stays so on the tuner route while no station is locked.
    SimulatedPicture p;
    p.controls = controls_;
    switch (videoRoute_) {
        case kCrossbarVideoTuner:
            if (const Station* s = lockedStation()) {
                p.scene = Scene::ColourBars;
                p.hasBand = true;
                // The band numbers the inputs 0 for antenna, 1 for composite, 2 for S-video and 3
                // for the tuner's other input type.
                p.band.input = inputType_ == TunerInputAntenna ? 0 : 3;
                p.band.channel = s->channel;
            }
            break;
        case kCrossbarVideoComposite:
            p.scene = Scene::Composite;
            p.hasBand = true;
            p.band.input = 1;
            break;
        case kCrossbarVideoSVideo:
            p.scene = Scene::SVideo;
            p.hasBand = true;
            p.band.input = 2;
            break;
        default:
            p.scene = Scene::Black;
            break;
    }
    return p;
}

SimulatedSound SimulatedCard::Sound() {
    std::lock_guard lock(mutex_);
    SimulatedSound out;
    if (audioRoute_ == kCrossbarAudioLine) {
        out.left[0] = out.right[0] = kLineInToneHz;
        return out;
    }
    // A route that is neither line nor tuner is silent, as is a tuner without a locked station.
    const Station* s = audioRoute_ == kCrossbarAudioTuner ? lockedStation() : nullptr;
    if (!s) return out;
    const uint32_t a = s->toneHz, b = s->subToneHz;
    const bool langA = audioMode_ & AMTVAUDIO_MODE_LANG_A, langB = audioMode_ & AMTVAUDIO_MODE_LANG_B;
    const bool langC = audioMode_ & AMTVAUDIO_MODE_LANG_C;
    // A language flag outranks mono, so MONO with LANG_B counts as language B.
    const bool mono = (audioMode_ & AMTVAUDIO_MODE_MONO) && !langA && !langB && !langC;
    switch (s->kind) {
        case SoundKind::Mono:
            out.left[0] = out.right[0] = a;
            break;
        case SoundKind::Stereo:
            if (mono) {
                // Mono mixes both tones on both sides: 440 and 880 Hz give {440, 880} left and
                // right.
                out.left[0] = out.right[0] = a;
                out.left[1] = out.right[1] = b;
            } else {
                out.left[0] = a;
                out.right[0] = b;
            }
            break;
        case SoundKind::Bilingual:
            // Language A wins when A and B are both set.
            if (langA || mono) {
                out.left[0] = out.right[0] = a;
            } else if (langB) {
                out.left[0] = out.right[0] = b;
            } else {  // language C, or stereo: main left, sub right
                out.left[0] = a;
                out.right[0] = b;
            }
            break;
    }
    return out;
}

HRESULT SimulatedCard::BuildVideoCapture(GstBin* bin) {
    // shared_from_this() needs the card to be owned by a shared_ptr, as Instance() ensures.
    return AddSimulatedVideoPins(bin, std::static_pointer_cast<SimulatedCard>(shared_from_this()));
}

}  // namespace devices
