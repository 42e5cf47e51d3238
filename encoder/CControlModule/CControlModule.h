#pragma once
// The status monitor of a run: builds the pipeline on its own thread, watches the stages
// until none runs any more, stops them all when one fails or a stop is requested, reports
// the processing speed, deletes the stages and tells the host how the run ended.

#include <cstdint>

#include "CModule/CModule.h"

namespace quenmark {

class CControlModule : public CModule {
  public:
    static constexpr uint32_t kMaxChildren = 16;

    explicit CControlModule(const char* moduleName);
    ~CControlModule() override;

    // Picture counters of the current run, kept by the video coding stage.
    void CountCodedPicture() { ++codedPictures; }
    void CountDroppedPicture() { ++droppedPictures; }
    uint32_t CodedPictures() const { return codedPictures.load(); }
    uint32_t DroppedPictures() const { return droppedPictures.load(); }

    uint32_t ChildCount() const { return childCount; }

  protected:
    // Builds and starts the pipeline; reports through the error and state.
    virtual void CreateChildren() = 0;
    // The encoder log of the run ("" = standard output).
    virtual const char* LogPath() const { return ""; }
    // Called before the stages are deleted: nothing may reach them from outside afterwards.
    virtual void DetachChildren() {}
    // The host's end hook, with the final state.
    virtual void NotifyEnd(uint32_t /*finalState*/) {}

    void MainLoop() override;
    void PrintStartupInformation();
    void PrintProcessingSpeed();

    // Appends a stage (null when its allocation failed) and makes this module its parent.
    void AppendChild(CModule* child);
    void StopChildren();

    CModule* children[kMaxChildren] = {};
    std::atomic<uint32_t> childCount{0};  // read by host threads

  private:
    void DeleteChildren();
    // Applies the stop rules once; true while any stage still runs.
    [[nodiscard]] bool CheckChildren();
};

}  // namespace quenmark
