#pragma once
// A module: one thread running MainLoop, two input queues, a link to the stage that receives
// its output and to the module that watches it. Stages hand data on only as malloc'd blocks
// through the queues; a block handed on belongs to the receiver even when the hand-over fails.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "CModule/CFifoBuffer.h"
#include "semaphore/Semaphore.h"

namespace quenmark {

// Bits, so that the status monitor can OR the states of all stages.
enum ModuleState : uint32_t {
    STATE_NOT_STARTED = 0,
    STATE_RUNNING = 1,
    STATE_FINISHED = 2,
    STATE_STOPPED = 4,
    STATE_ERROR = 8,
};

enum ModuleError : int32_t {
    ERROR_NONE = 0,
    ERROR_MEMORY = -1,
    ERROR_FILE = -3,
    ERROR_SEMAPHORE = -9,
    ERROR_STOPPED = -10,
    ERROR_PROCESSING = -11,  // also a failed configuration or start of a stage
};

using StatusCallback = void (*)(uint32_t state);

class CModule {
  public:
    explicit CModule(const char* moduleName);
    virtual ~CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    // Starts the thread and waits until its main loop is ready. Returns 0 when the module
    // already runs, no thread can start, or the loop ended before it was ready.
    [[nodiscard]] uint32_t StartLoop();
    // Requests a stop: wakes the module's own status semaphore and aborts both input queues.
    // Does not wait.
    void Stop();
    // Stops the module and joins its thread. Reports a module still running after 5 s, but
    // always waits for the thread: nothing it uses may be freed under it. Idempotent.
    void StopAndWait();

    uint32_t PushInputData(void* data, uint32_t length, uint32_t input);
    [[nodiscard]] uint32_t FetchInputData(void** data, uint32_t* length, uint32_t input);
    [[nodiscard]] uint32_t TransmitOutputData(void* data, uint32_t length);
    void UpdateStatus(uint32_t newState);
    void PrintError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* Name() const { return name; }
    uint32_t State() const { return state.load(); }
    int32_t Error() const { return error.load(); }
    bool IsRunning() const { return running.load() != 0; }

    void SetParent(CModule* module) { parent = module; }
    void SetNextStage(CModule* module, uint32_t input) {
        nextStage = module;
        nextInput = input;
    }
    CModule* NextStage() const { return nextStage; }
    CFifoBuffer& Input(uint32_t input) { return inputFifo[input & 1]; }

  protected:
    virtual void MainLoop() = 0;

    // Step 4 of every main loop: the stage is set up, StartLoop may return.
    void SignalStarted();
    // Sets the error and enters state 8.
    void Fail(int32_t errorCode);

    char name[260];
    std::atomic<uint32_t> stopRequest{0};
    std::atomic<uint32_t> state{STATE_NOT_STARTED};
    std::unique_ptr<platform::Semaphore> statusSemaphore;  // the status monitor's, top object only
    StatusCallback statusCallback = nullptr;
    std::atomic<uint32_t> running{0};
    std::atomic<int32_t> error{ERROR_NONE};
    CFifoBuffer inputFifo[2];
    CModule* parent = nullptr;
    CModule* nextStage = nullptr;
    uint32_t nextInput = 0;
    uint32_t startTick = 0;
    std::atomic<uint32_t> codedPictures{0};
    std::atomic<uint32_t> droppedPictures{0};
    std::unique_ptr<platform::Semaphore> startSemaphore;

  private:
    static void ThreadProcedure(void* self);
    void ReleaseParentStatus();

    std::thread thread_;
    std::atomic<bool> started_{false};         // the loop signalled readiness
    std::atomic<bool> endedUnstarted_{false};  // the loop ended before signalling
};

// Deletes a module only after its thread has been joined.
struct ModuleDeleter {
    void operator()(CModule* module) const {
        if (!module) return;
        module->StopAndWait();
        delete module;
    }
};
using ModulePtr = std::unique_ptr<CModule, ModuleDeleter>;

}  // namespace quenmark
