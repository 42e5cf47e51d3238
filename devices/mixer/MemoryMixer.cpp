/*
 * Keeps a mixer's layout and control values in memory and offers them through the same session
 * calls as other backends. The constructor gives each control in the model a value list of fixed
 * length; sessions then read and replace those lists, and so does the owner through Values and
 * SetValues. Sessions hold no values themselves, so a change made through one is seen by the rest.
 * The mutex guards values_, while the model is read without it because nothing here changes it
 * after construction.
 */
#include "MemoryMixer.h"

namespace devices {

class MemoryMixer::Session : public MixerSession {
  public:
    explicit Session(MemoryMixer* owner) : owner_(owner) {}
    MMRESULT Describe(const MixerModel** model) override {
        *model = &owner_->model_;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Read(uint32_t controlId, std::vector<uint32_t>* values) override {
        std::lock_guard lock(owner_->mutex_);
        auto it = owner_->values_.find(controlId);
        if (it == owner_->values_.end()) return MIXERR_INVALCONTROL;
        *values = it->second;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Write(uint32_t controlId, const std::vector<uint32_t>& values) override {
        std::lock_guard lock(owner_->mutex_);
        auto it = owner_->values_.find(controlId);
        // A list of another length is refused, so an entry keeps the length the constructor gave
        // it.
        if (it == owner_->values_.end() || it->second.size() != values.size()) return MIXERR_INVALCONTROL;
        it->second = values;
        return MMSYSERR_NOERROR;
    }

  private:
    // Not owned: the mixer must outlive its sessions. OpenMixer in Mixer.cpp ensures this by
    // holding the backend next to the session.
    MemoryMixer* owner_;
};

MemoryMixer::MemoryMixer(MixerModel model) : model_(std::move(model)) {
    auto add = [&](const MixerLineModel& line) {
        // Values are keyed by control id alone, so ids must be unique across all lines of the
        // model, or two controls would share one entry.
        for (const auto& c : line.controls)
            values_[c.id] = std::vector<uint32_t>(ControlValueCount(line, c), c.minimum);
    };
    for (const auto& d : model_.destinations) {
        add(d.line);
        for (const auto& s : d.sources)
            add(s);
    }
}

MMRESULT MemoryMixer::Open(std::unique_ptr<MixerSession>* session) {
    *session = std::make_unique<Session>(this);
    return MMSYSERR_NOERROR;
}

std::vector<uint32_t> MemoryMixer::Values(uint32_t controlId) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(controlId);
    return it == values_.end() ? std::vector<uint32_t>{} : it->second;
}

void MemoryMixer::SetValues(uint32_t controlId, std::vector<uint32_t> values) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(controlId);
    if (it != values_.end() && it->second.size() == values.size()) it->second = std::move(values);
}

uint32_t MemoryMixer::FindControl(uint32_t destinationType, const std::string& source, uint32_t type) const {
    for (const auto& d : model_.destinations) {
        if (d.line.componentType != destinationType) continue;
        for (const auto& s : d.sources)
            if (s.name == source)
                for (const auto& c : s.controls)
                    if (c.type == type) return c.id;
    }
    return 0;
}

}  // namespace devices
