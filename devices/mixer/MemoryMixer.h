#pragma once
// A mixer whose layout and values live in memory: the simulated sound card's mixer and the
// scripted mixers of tests. Thread-safe; values can be read and set directly by their owner.

#include <map>
#include <mutex>

#include "MixerBackend.h"

namespace devices {

class MemoryMixer : public MixerBackend {
  public:
    // Control values start at each control's minimum, unless given.
    explicit MemoryMixer(MixerModel model);
    MMRESULT Open(std::unique_ptr<MixerSession>* session) override;

    const MixerModel& Model() const { return model_; }
    std::vector<uint32_t> Values(uint32_t controlId) const;
    void SetValues(uint32_t controlId, std::vector<uint32_t> values);
    // The id of a control of `type` on the source line `source` of the destination of
    // `destinationType`, or 0.
    uint32_t FindControl(uint32_t destinationType, const std::string& source, uint32_t type) const;

  protected:
    class Session;
    MixerModel model_;
    mutable std::mutex mutex_;
    std::map<uint32_t, std::vector<uint32_t>> values_;
};

}  // namespace devices
