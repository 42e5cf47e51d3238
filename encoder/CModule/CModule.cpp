/*
 * Runs a processing stage on its own thread and moves data blocks from stage to stage. StartLoop
 * starts the thread, which runs the derived class's MainLoop, and returns once that loop has
 * called SignalStarted or has ended. The loop takes blocks with FetchInputData and hands them on
 * with TransmitOutputData, which pushes into the next stage's queue. When either returns 0 the
 * state has already been set and the loop has to leave. Stop only requests the end; StopAndWait
 * also joins the thread.
 */
#include "CModule/CModule.h"

#include <cstdarg>
#include <cstdlib>

#include "clock/Clock.h"
#include "messagebox/MessageBox.h"
#include "systemCalls/systemCalls.h"
#include "systemCalls/textbuffer.h"

namespace quenmark {

CModule::CModule(const char* moduleName) {
    copyText(name, sizeof name, moduleName);
    // The count starts at 0, so StartLoop blocks until the new thread releases it.
    startSemaphore = platform::Semaphore::create(0, 1024);
}

// The derived parts are gone when this runs, so a derived class whose loop uses its own buffers
// has to call StopAndWait in its own destructor. The call here then finds nothing left to join.
CModule::~CModule() {
    StopAndWait();
}

void CModule::StopAndWait() {
    // A loop that ended by itself leaves running at 0 but its thread joinable. It must still be
    // joined, because destroying a joinable std::thread terminates the program.
    if (thread_.joinable() || running) {
        if (running) {
            Stop();
            for (int i = 0; i < 100 && running; ++i)
                platform::sleepMs(50);
            if (running) PrintError("This module has been destroyed while it was running.");
        }
        if (thread_.joinable()) thread_.join();
    }
}

uint32_t CModule::StartLoop() {
    if (running) {
        PrintError("The module is already running.");
        return 0;
    }
    if (thread_.joinable()) thread_.join();  // the previous run's thread has ended
    if (!startSemaphore) {
        PrintError("Failed to start the main loop as a thread.");
        return 0;
    }
    stopRequest = 0;
    started_ = false;
    endedUnstarted_ = false;
    running = 1;  // set before the thread exists, so a second StartLoop sees it at once
    if (!startThread(thread_, &CModule::ThreadProcedure, this)) {
        running = 0;
        PrintError("Failed to start the main loop as a thread.");
        return 0;
    }
    // The loop releases the semaphore when it is ready, or the thread does when the loop
    // ended without getting there.
    while (startSemaphore->wait() != platform::WaitResult::Signaled)
        platform::sleepMs(1);
    return endedUnstarted_ ? 0 : 1;
}

void CModule::ThreadProcedure(void* self) {
    auto* module = static_cast<CModule*>(self);
    module->MainLoop();
    // running and endedUnstarted_ are set before the release, so a StartLoop woken from here
    // returns 0 and finds the module no longer marked as running.
    module->running = 0;
    if (!module->started_) {
        module->endedUnstarted_ = true;
        module->startSemaphore->release();
    }
    module->ReleaseParentStatus();
}

void CModule::SignalStarted() {
    started_ = true;
    startSemaphore->release();
}

void CModule::ReleaseParentStatus() {
    if (parent && parent->statusSemaphore) parent->statusSemaphore->release();
}

void CModule::Stop() {
    stopRequest = 1;
    if (statusSemaphore) statusSemaphore->release();
    inputFifo[0].Abort();
    inputFifo[1].Abort();
}

void CModule::Fail(int32_t errorCode) {
    // The code is stored first, so whoever reacts to the state change already finds it.
    error = errorCode;
    UpdateStatus(STATE_ERROR);
}

uint32_t CModule::PushInputData(void* data, uint32_t length, uint32_t input) {
    input &= 1;
    if (inputFifo[input].Push(data, length, 0)) return 1;
    switch (inputFifo[input].LastError()) {
        case CFifoBuffer::FIFO_NO_MEMORY:
            PrintError("Failed to allocate memory for input buffer %u.", input);
            break;
        case CFifoBuffer::FIFO_WAIT_FAILED:
            PrintError("Failed to wait at semaphore for input buffer %u.", input);
            break;
        default:
            break;  // an aborted queue fails quietly
    }
    return 0;
}

uint32_t CModule::FetchInputData(void** data, uint32_t* length, uint32_t input) {
    input &= 1;
    if (inputFifo[input].Pop(data, length, nullptr)) {
        if (!stopRequest) return 1;
        std::free(*data);  // the stage leaves its loop and would not free it
        *data = nullptr;
        *length = 0;
        error = ERROR_STOPPED;
        UpdateStatus(STATE_STOPPED);
        return 0;
    }
    // Stop aborts the queues, so an aborted wait is a normal end and gives no message.
    if (inputFifo[input].LastError() == CFifoBuffer::FIFO_ABORTED) {
        error = ERROR_STOPPED;
        UpdateStatus(STATE_STOPPED);
    } else {
        PrintError("Failed to fetch data from input buffer %u.", input);
        Fail(ERROR_PROCESSING);
    }
    return 0;
}

uint32_t CModule::TransmitOutputData(void* data, uint32_t length) {
    uint32_t ok = 0;
    if (nextStage) {
        const bool receiverCopies = nextStage->inputFifo[nextInput & 1].CopyFlag();
        ok = nextStage->PushInputData(data, length, nextInput);
        // A copying receiver leaves the block with us; it is still ours to drop.
        if (receiverCopies) std::free(data);
    } else {
        // Without a next stage ok stays 0, so the dropped block counts as a processing error.
        std::free(data);
    }
    if (!ok) {
        Fail(ERROR_PROCESSING);
        return 0;
    }
    if (stopRequest) {
        error = ERROR_STOPPED;
        UpdateStatus(STATE_STOPPED);
        return 0;
    }
    return 1;
}

void CModule::UpdateStatus(uint32_t newState) {
    // The exchange tests and sets in one step, so two threads reporting the same state cause a
    // single callback.
    if (state.exchange(newState) == newState) return;
    if (statusCallback) statusCallback(newState);
    ReleaseParentStatus();
}

void CModule::PrintError(const char* format, ...) {
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    formatText(text, sizeof text, format, args);
    va_end(args);
    platform::messageBox(
        name, text,
        platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST | platform::MB_SETFOREGROUND);
}

}  // namespace quenmark
