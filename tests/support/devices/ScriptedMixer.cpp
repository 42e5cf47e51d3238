/*
 * Failures are put in front of an ordinary in-memory mixer: Open wraps the session made by
 * MemoryMixer in one that looks at the owner's switches before passing a call on. The free
 * functions build the models such a mixer is made from, ScriptedLayout on top of ScriptedLine and
 * ScriptedControl.
 */
#include "ScriptedMixer.h"

namespace testsupport {
namespace {

// The switches are read at each call, so one flipped after Open also affects sessions already
// open. Read and Write have no switch and always go to the inner session.
class ScriptedSession : public devices::MixerSession {
  public:
    ScriptedSession(ScriptedMixer* owner, std::unique_ptr<devices::MixerSession> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    devices::MMRESULT Describe(const devices::MixerModel** model) override {
        if (owner_->failCaps) return devices::MMSYSERR_ERROR;
        return inner_->Describe(model);
    }
    devices::MMRESULT CheckControls(uint32_t line) override {
        if (owner_->failControls) return devices::MMSYSERR_ERROR;
        return inner_->CheckControls(line);
    }
    devices::MMRESULT Read(uint32_t id, std::vector<uint32_t>* values) override {
        return inner_->Read(id, values);
    }
    devices::MMRESULT Write(uint32_t id, const std::vector<uint32_t>& values) override {
        return inner_->Write(id, values);
    }

  private:
    // Not owned; the mixer must outlive its sessions.
    ScriptedMixer* owner_;
    std::unique_ptr<devices::MixerSession> inner_;
};

}  // namespace

// On a refusal or an inner failure `*session` is left untouched.
devices::MMRESULT ScriptedMixer::Open(std::unique_ptr<devices::MixerSession>* session) {
    if (refuseOpen) return devices::MMSYSERR_ERROR;
    std::unique_ptr<devices::MixerSession> inner;
    devices::MMRESULT r = MemoryMixer::Open(&inner);
    if (r != devices::MMSYSERR_NOERROR) return r;
    *session = std::make_unique<ScriptedSession>(this, std::move(inner));
    return devices::MMSYSERR_NOERROR;
}

devices::MixerControlModel ScriptedControl(uint32_t id, uint32_t type, uint32_t flags, uint32_t items) {
    devices::MixerControlModel c;
    c.id = id;
    c.type = type;
    c.flags = flags;
    c.items = items;
    c.minimum = 0;
    // Any type but mute gets the full 16-bit range, 0 to 65535 in 65536 steps, and the name
    // "Volume".
    c.maximum = type == devices::MIXERCONTROL_CONTROLTYPE_MUTE ? 1 : 0xFFFF;
    c.steps = type == devices::MIXERCONTROL_CONTROLTYPE_MUTE ? 0 : 0x10000;
    c.name = type == devices::MIXERCONTROL_CONTROLTYPE_MUTE ? "Mute" : "Volume";
    return c;
}

devices::MixerLineModel ScriptedLine(const std::string& name, uint32_t componentType, uint32_t channels,
                                     std::vector<devices::MixerControlModel> controls) {
    devices::MixerLineModel l;
    l.name = name;
    l.componentType = componentType;
    l.channels = channels;
    l.controls = std::move(controls);
    return l;
}

devices::MixerModel ScriptedLayout(const std::string& product, const std::vector<std::string>& speakerSources,
                                   const std::vector<std::string>& recordSources, uint32_t firstId) {
    using namespace devices;
    MixerModel m;
    m.productName = product;
    // Ids run on across both sides. With firstId 1, speaker sources Line and CD and recording
    // source Mic, Line gets mute 1 and volume 2, CD 3 and 4, and Mic volume 5.
    uint32_t id = firstId;
    MixerDestinationModel speakers, waveIn;
    // The destination lines have no controls of their own; only their sources do.
    speakers.line = ScriptedLine("Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {});
    waveIn.line = ScriptedLine("Recording", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, {});
    for (const auto& s : speakerSources) {
        auto mute = ScriptedControl(id++, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM);
        auto volume = ScriptedControl(id++, MIXERCONTROL_CONTROLTYPE_VOLUME);
        speakers.sources.push_back(ScriptedLine(s, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2, {mute, volume}));
    }
    for (const auto& s : recordSources)
        waveIn.sources.push_back(ScriptedLine(s, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2,
                                              {ScriptedControl(id++, MIXERCONTROL_CONTROLTYPE_VOLUME)}));
    // The order fixes the destination indexes: speakers 0, recording 1.
    m.destinations = {speakers, waveIn};
    return m;
}

}  // namespace testsupport
