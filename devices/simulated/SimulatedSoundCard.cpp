/*
 * Keeps the name of the one enabled input and an in-memory mixer that holds the speaker and
 * recording levels. The mixer's lines are laid out once at construction, and Reset() then gives
 * each control its starting value. SetInputEnabled() chooses the input; a reader gets its name
 * from CapturedInput() and passes that to RecordLevels(). mutex_ guards the enabled name alone,
 * and the mixer is called without it held.
 */
#include "SimulatedSoundCard.h"

#include "SimulatedAudioSource.h"

namespace devices {
namespace {

// These names must match the recording sources in simulatedLayout(), because RecordLevels() finds
// the level by the input's name.
const char* const kInputs[] = {"AUX", "Line", "Mic"};

MixerModel simulatedLayout() {
    // Ids count up in order of creation across both destinations. The braced lists below are
    // evaluated left to right, so "CD Mute" is 1, "CD Volume" 2 and, after the eight speaker
    // controls, "AUX Record" is 9. Inserting a control shifts every later id.
    uint32_t nextId = 1;
    auto control = [&](uint32_t type, uint32_t flags, const char* name) {
        MixerControlModel c;
        c.id = nextId++;
        c.type = type;
        c.flags = flags;
        c.minimum = 0;
        c.maximum = type == MIXERCONTROL_CONTROLTYPE_MUTE ? 1 : 0xFFFF;
        // 0x10000 steps cover 0..0xFFFF one value at a time.
        c.steps = type == MIXERCONTROL_CONTROLTYPE_MUTE ? 0 : 0x10000;
        c.name = name;
        return c;
    };
    auto source = [&](const char* name, uint32_t type, uint32_t channels, bool speakers) {
        MixerLineModel l;
        l.name = name;
        l.componentType = type;
        l.channels = channels;
        if (speakers) {
            // Uniform means one mute setting for the whole line, while the volume control below is
            // not marked so and can differ per channel.
            l.controls.push_back(control(MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM,
                                         (std::string(name) + " Mute").c_str()));
            l.controls.push_back(
                control(MIXERCONTROL_CONTROLTYPE_VOLUME, 0, (std::string(name) + " Volume").c_str()));
        } else {
            l.controls.push_back(
                control(MIXERCONTROL_CONTROLTYPE_VOLUME, 0, (std::string(name) + " Record").c_str()));
        }
        return l;
    };
    MixerModel m;
    m.productName = kSimulatedSoundCardName;
    m.manufacturer = 1;
    m.product = 1;
    m.driverVersion = 0x0100;
    MixerDestinationModel speakers;
    speakers.line.name = "Speakers";
    speakers.line.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    speakers.line.channels = 2;
    speakers.sources = {source("CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, true),
                        source("AUX", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, 2, true),
                        source("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, true),
                        source("Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, true)};
    MixerDestinationModel waveIn;
    waveIn.line.name = "Recording";
    waveIn.line.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    waveIn.line.channels = 2;
    // The microphone is the one mono line.
    waveIn.sources = {source("AUX", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, 2, false),
                      source("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, false),
                      source("Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, false)};
    m.destinations = {speakers, waveIn};
    return m;
}

bool knownInput(const std::string& input) {
    for (const char* i : kInputs)
        if (input == i) return true;
    return false;
}

}  // namespace

std::shared_ptr<SimulatedSoundCard> SimulatedSoundCard::Instance() {
    static std::shared_ptr<SimulatedSoundCard> card = std::make_shared<SimulatedSoundCard>();
    return card;
}

SimulatedSoundCard::SimulatedSoundCard()
    : SoundCard(kSimulatedSoundCardName), mixer_(std::make_shared<MemoryMixer>(simulatedLayout())) {
    // Reset() writes into mixer_, which the initializer list has built by now.
    Reset();
}

void SimulatedSoundCard::Reset() {
    {
        std::lock_guard lock(mutex_);
        enabled_ = "AUX";
    }
    // Speakers at half volume, nothing muted; recording at full level.
    for (const auto& d : mixer_->Model().destinations)
        for (const auto& s : d.sources)
            for (const auto& c : s.controls) {
                // The destination decides, not the source, since "AUX" and "Line" exist under
                // both.
                const bool record = d.line.componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
                const uint32_t v = c.type == MIXERCONTROL_CONTROLTYPE_MUTE ? 0 : record ? 0xFFFF : 0x8000;
                // Every channel gets the same value; the vector is as long as ControlValueCount()
                // says for this line and control.
                mixer_->SetValues(c.id, std::vector<uint32_t>(ControlValueCount(s, c), v));
            }
}

std::vector<std::string> SimulatedSoundCard::Inputs() const {
    return {std::begin(kInputs), std::end(kInputs)};
}

HRESULT SimulatedSoundCard::SetInputEnabled(const std::string& input, bool enable) {
    if (!knownInput(input)) return media::VFW_E_NOT_FOUND;
    std::lock_guard lock(mutex_);
    // One input at a time: enabling replaces the previous one, and disabling an input that is not
    // the enabled one changes nothing. With "AUX" enabled, disabling "Mic" leaves "AUX" on.
    if (enable)
        enabled_ = input;
    else if (enabled_ == input)
        enabled_.clear();
    return media::S_OK;
}

HRESULT SimulatedSoundCard::InputEnabled(const std::string& input, bool* enabled) {
    if (!enabled) return media::E_POINTER;
    // For an unknown name *enabled keeps its old value, so callers must check the result first.
    if (!knownInput(input)) return media::VFW_E_NOT_FOUND;
    std::lock_guard lock(mutex_);
    *enabled = enabled_ == input;
    return media::S_OK;
}

std::string SimulatedSoundCard::CapturedInput() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

// Both pointers must be non-null. The levels are zeroed first, so a lookup that yields no values
// reads as silence.
void SimulatedSoundCard::RecordLevels(const std::string& input, uint32_t* left, uint32_t* right) const {
    *left = *right = 0;
    const uint32_t id =
        mixer_->FindControl(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, input, MIXERCONTROL_CONTROLTYPE_VOLUME);
    auto v = mixer_->Values(id);
    // A single value, as on a mono line, serves for both sides below.
    if (v.empty()) return;
    *left = v[0];
    *right = v.size() > 1 ? v[1] : v[0];
}

HRESULT SimulatedSoundCard::BuildAudioCapture(GstBin* bin) {
    // Hands over shared ownership, so this object must itself be held by a shared_ptr.
    return AddSimulatedAudioPin(bin, std::static_pointer_cast<SimulatedSoundCard>(shared_from_this()));
}

}  // namespace devices
