#pragma once
// The last stage of a test or tool chain: takes every block of its one input queue until the end
// marker. Each block goes to Take, which owns it from then on.

#include <cstdint>

#include "CModule/CModule.h"

using namespace quenmark;

class SinkModule : public CModule {
  public:
    // A capacity of 0 makes the input queue unbounded.
    SinkModule(const char* name, int32_t queueCapacity) : CModule(name), capacity_(queueCapacity) {}

  protected:
    // Returns false after calling Fail when the block cannot be taken; the stage then stops.
    virtual bool Take(void* block, uint32_t length) = 0;
    // Called once the end marker has arrived, after the stage is in state STATE_FINISHED.
    virtual void End() {}

  private:
    void MainLoop() final {
        if (!inputFifo[0].Create(capacity_, 0)) {
            Fail(ERROR_SEMAPHORE);
            return;
        }
        UpdateStatus(STATE_RUNNING);
        SignalStarted();
        while (State() == STATE_RUNNING) {
            void* data;
            uint32_t length;
            if (!FetchInputData(&data, &length, 0)) break;
            if (!data) {
                UpdateStatus(STATE_FINISHED);
                End();
                break;
            }
            if (!Take(data, length)) break;
        }
        inputFifo[0].Close();
    }

    int32_t capacity_;
};
