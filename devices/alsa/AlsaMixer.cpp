/*
 * Shapes a card's ALSA simple mixer elements as the lines and controls of the mixer interface.
 * Opening a mixer builds a session whose constructor walks the elements once and makes both the
 * model that Describe hands out and a parallel list that ties each control id to an element name
 * and a kind. Read and Write start from the id, look the element up by name again, and convert
 * between the driver's own range and the model's full scale. Ids are therefore meaningful only
 * within the session that described them.
 */
#include "AlsaMixer.h"

#include <cmath>

#include "AlsaMixerHandle.h"

namespace devices {
namespace {

// Picks the ALSA call that Read and Write make for a control. One element can have a control of
// each kind.
enum class Kind { PlaybackMute, PlaybackVolume, CaptureVolume };

// The ALSA side of one control. It keeps the element's name, not its pointer, so every access
// finds the element again through the handle.
struct Binding {
    std::string element;
    Kind kind;
};

constexpr uint32_t kFullScale = 0xFFFF;

// Maps the driver's range linearly onto 0..0xFFFF, rounding to the nearest. With a range of 0..31,
// 16 becomes 16 * 65535 / 31 = 33825. An empty range gives 0, which also avoids dividing by zero.
uint32_t toModel(long v, long min, long max) {
    if (max <= min) return 0;
    return static_cast<uint32_t>(
        std::lround(static_cast<double>(v - min) * kFullScale / static_cast<double>(max - min)));
}

// The inverse of toModel: with a range of 0..31, 33825 gives 33825 * 31 / 65535 = 16 again. The
// minimum is added after rounding, so ranges that start below zero work too.
long toAlsa(uint32_t v, long min, long max) {
    return min + std::lround(static_cast<double>(v) * static_cast<double>(max - min) / kFullScale);
}

// Chooses the line type by how the element name starts, with case mattering: "Mic Boost" counts as
// a microphone, while "Master" matches no prefix and becomes an analog line.
uint32_t componentType(const std::string& name) {
    auto starts = [&](const char* p) { return name.rfind(p, 0) == 0; };
    if (starts("CD")) return MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
    if (starts("Aux")) return MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
    if (starts("Line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    if (starts("Mic")) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    if (starts("PCM") || starts("Wave")) return MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    return MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
}

class AlsaSession : public MixerSession {
  public:
    // If the handle failed to open, it lists no elements, so this still finishes with two
    // destinations that have no sources. AlsaMixer::Open checks ok() before it hands the session
    // out.
    explicit AlsaSession(const std::string& device) : handle_(device) {
        model_.productName = AlsaCardName(device);
        MixerDestinationModel speakers, waveIn;
        speakers.line.name = "Speakers";
        speakers.line.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        speakers.line.channels = 2;
        waveIn.line.name = "Recording";
        waveIn.line.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        waveIn.line.channels = 2;
        uint32_t nextId = 1;
        // Numbers the control and appends its binding in the same step, which keeps bindings_[id -
        // 1] matched to the id. Every control must be made here; one added any other way would
        // shift the lookups after it.
        auto control = [&](const std::string& element, Kind kind, uint32_t type, bool uniform,
                           uint32_t steps) {
            MixerControlModel c;
            c.id = nextId++;
            c.type = type;
            c.flags = uniform ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
            c.minimum = 0;
            c.maximum = type == MIXERCONTROL_CONTROLTYPE_MUTE ? 1 : kFullScale;
            c.steps = steps;
            c.name = element + (kind == Kind::PlaybackMute     ? " Mute"
                                : kind == Kind::PlaybackVolume ? " Volume"
                                                               : " Record");
            bindings_.push_back({element, kind});
            return c;
        };
        // An element with both a playback side and a capture volume becomes a line under each
        // destination. If the first element has a mute, a playback volume and a capture volume,
        // they get ids 1, 2 and 3.
        for (snd_mixer_elem_t* e : handle_.elements()) {
            const std::string name = snd_mixer_selem_get_name(e);
            if (snd_mixer_selem_has_playback_switch(e) || snd_mixer_selem_has_playback_volume(e)) {
                MixerLineModel l;
                l.name = name;
                l.componentType = componentType(name);
                l.channels = static_cast<uint32_t>(AlsaChannels(e, false).size());
                // One channel, or a switch that ALSA joins across channels, has a single value to
                // show, so the control is marked uniform.
                if (snd_mixer_selem_has_playback_switch(e))
                    l.controls.push_back(
                        control(name, Kind::PlaybackMute, MIXERCONTROL_CONTROLTYPE_MUTE,
                                l.channels == 1 || snd_mixer_selem_has_playback_switch_joined(e), 0));
                if (snd_mixer_selem_has_playback_volume(e)) {
                    long min = 0, max = 0;
                    snd_mixer_selem_get_playback_volume_range(e, &min, &max);
                    // The step count includes both ends of the range: 0..31 has 32 steps.
                    l.controls.push_back(
                        control(name, Kind::PlaybackVolume, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                l.channels == 1 || snd_mixer_selem_has_playback_volume_joined(e),
                                static_cast<uint32_t>(max - min + 1)));
                }
                speakers.sources.push_back(l);
            }
            if (snd_mixer_selem_has_capture_volume(e)) {
                MixerLineModel l;
                l.name = name;
                l.componentType = componentType(name);
                l.channels = static_cast<uint32_t>(AlsaChannels(e, true).size());
                long min = 0, max = 0;
                snd_mixer_selem_get_capture_volume_range(e, &min, &max);
                l.controls.push_back(control(name, Kind::CaptureVolume, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                             l.channels == 1 || snd_mixer_selem_has_capture_volume_joined(e),
                                             static_cast<uint32_t>(max - min + 1)));
                waveIn.sources.push_back(l);
            }
        }
        // The destinations are copied here, so their sources must be complete by this point.
        model_.destinations = {speakers, waveIn};
    }

    bool ok() const { return handle_.ok(); }

    // The pointer goes into this session and is valid as long as the session lives.
    MMRESULT Describe(const MixerModel** model) override {
        *model = &model_;
        return MMSYSERR_NOERROR;
    }

    // Returns one value for a uniform control, otherwise one per channel in the order AlsaChannels
    // gives.
    MMRESULT Read(uint32_t id, std::vector<uint32_t>* values) override {
        const Binding* b = binding(id);
        snd_mixer_elem_t* e = b ? handle_.find(b->element) : nullptr;
        if (!e) return MIXERR_INVALCONTROL;
        // Without this the getters below would return the values the handle has cached, not
        // changes made by other programs.
        handle_.refresh();
        const bool capture = b->kind == Kind::CaptureVolume;
        const bool uniform = isUniform(id);
        auto channels = AlsaChannels(e, capture);
        // The channels of a uniform control share one value, so the first stands for them.
        if (uniform) channels.resize(1);
        values->clear();
        long min = 0, max = 0;
        if (b->kind == Kind::PlaybackVolume) snd_mixer_selem_get_playback_volume_range(e, &min, &max);
        if (capture) snd_mixer_selem_get_capture_volume_range(e, &min, &max);
        for (auto ch : channels) {
            int r;
            long v = 0;
            int on = 0;
            switch (b->kind) {
                case Kind::PlaybackMute:
                    r = snd_mixer_selem_get_playback_switch(e, ch, &on);
                    v = on ? 0 : 1;  // the switch is on when the sound plays
                    break;
                case Kind::PlaybackVolume:
                    r = snd_mixer_selem_get_playback_volume(e, ch, &v);
                    v = toModel(v, min, max);
                    break;
                case Kind::CaptureVolume:
                    r = snd_mixer_selem_get_capture_volume(e, ch, &v);
                    v = toModel(v, min, max);
                    break;
            }
            // A failed getter ends the call before its converted value is stored.
            if (r < 0) return MMSYSERR_ERROR;
            values->push_back(static_cast<uint32_t>(v));
        }
        return MMSYSERR_NOERROR;
    }

    // A uniform control sends the first value to every channel. Otherwise values pair with
    // channels by position, and when there are too few the last one repeats: a single value sets
    // both left and right.
    MMRESULT Write(uint32_t id, const std::vector<uint32_t>& values) override {
        const Binding* b = binding(id);
        snd_mixer_elem_t* e = b ? handle_.find(b->element) : nullptr;
        // Refusing an empty list here also keeps size() - 1 below from wrapping around.
        if (!e || values.empty()) return MIXERR_INVALCONTROL;
        const bool capture = b->kind == Kind::CaptureVolume;
        auto channels = AlsaChannels(e, capture);
        const bool uniform = isUniform(id);
        long min = 0, max = 0;
        if (b->kind == Kind::PlaybackVolume) snd_mixer_selem_get_playback_volume_range(e, &min, &max);
        if (capture) snd_mixer_selem_get_capture_volume_range(e, &min, &max);
        for (size_t i = 0; i < channels.size(); ++i) {
            const uint32_t v = values[uniform ? 0 : std::min(i, values.size() - 1)];
            int r = 0;
            switch (b->kind) {
                case Kind::PlaybackMute:
                    // Mirrors Read: a nonzero mute value turns the playback switch off.
                    r = snd_mixer_selem_set_playback_switch(e, channels[i], v ? 0 : 1);
                    break;
                case Kind::PlaybackVolume:
                    r = snd_mixer_selem_set_playback_volume(e, channels[i], toAlsa(v, min, max));
                    break;
                case Kind::CaptureVolume:
                    r = snd_mixer_selem_set_capture_volume(e, channels[i], toAlsa(v, min, max));
                    break;
            }
            if (r < 0) return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }

  private:
    // Ids start at 1, so 0 and anything past the last control give null, which callers answer with
    // MIXERR_INVALCONTROL.
    const Binding* binding(uint32_t id) const {
        return id >= 1 && id <= bindings_.size() ? &bindings_[id - 1] : nullptr;
    }
    // Looks the flag up in the model, so Read and Write agree with what Describe told the caller.
    bool isUniform(uint32_t id) const {
        for (const auto& d : model_.destinations)
            for (const auto& s : d.sources)
                for (const auto& c : s.controls)
                    if (c.id == id) return c.flags & MIXERCONTROL_CONTROLF_UNIFORM;
        return false;
    }

    AlsaMixerHandle handle_;
    MixerModel model_;
    std::vector<Binding> bindings_;  // control id - 1
};

}  // namespace

// Each call opens its own handle and builds a fresh model. On failure the caller's pointer is left
// as it was.
MMRESULT AlsaMixer::Open(std::unique_ptr<MixerSession>* session) {
    auto s = std::make_unique<AlsaSession>(control_);
    if (!s->ok()) return MMSYSERR_NODRIVER;
    *session = std::move(s);
    return MMSYSERR_NOERROR;
}

// snd_card_next starts from -1 and sets -1 again after the last card. Nothing is opened here, so a
// listed card can still fail in Open.
std::vector<std::shared_ptr<MixerBackend>> AlsaMixers() {
    std::vector<std::shared_ptr<MixerBackend>> out;
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0)
        out.push_back(std::make_shared<AlsaMixer>("hw:" + std::to_string(card)));
    return out;
}

}  // namespace devices
