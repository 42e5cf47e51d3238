#include "CControlModule/CControlModule.h"

#include "clock/Clock.h"
#include "systemCalls/logfile.h"

namespace quenmark {

CControlModule::CControlModule(const char* moduleName) : CModule(moduleName) {
    // Made once and kept for the module's life: host threads may release it at any time.
    statusSemaphore = platform::Semaphore::create(0, 1024);
}

CControlModule::~CControlModule() {
    StopAndWait();  // the monitor's thread must not outlive what it uses
    DeleteChildren();
}

void CControlModule::AppendChild(CModule* child) {
    if (childCount >= kMaxChildren) {
        // Cannot happen with the fixed pipeline; keep the stage from leaking all the same.
        if (child) {
            child->StopAndWait();
            delete child;
        }
        return;
    }
    if (child) child->SetParent(this);
    children[childCount++] = child;
}

void CControlModule::StopChildren() {
    for (uint32_t i = childCount; i-- > 0;)
        if (children[i]) children[i]->Stop();
}

void CControlModule::DeleteChildren() {
    for (uint32_t i = childCount; i-- > 0;) {
        if (children[i]) {
            children[i]->StopAndWait();
            delete children[i];
        }
        children[i] = nullptr;
    }
    childCount = 0;
}

bool CControlModule::CheckChildren() {
    uint32_t states = 0;
    bool anyRunning = false;
    for (uint32_t i = childCount; i-- > 0;) {
        if (!children[i]) continue;
        states |= children[i]->State();
        anyRunning = anyRunning || children[i]->IsRunning();
    }
    // The first decision stands: stages that fail on the queues a stop aborted, or stop after
    // a failure, do not change how the run ended.
    if (states & STATE_ERROR) {
        StopChildren();
        if (State() == STATE_RUNNING) Fail(ERROR_PROCESSING);
    } else if (stopRequest) {
        StopChildren();
        if (State() == STATE_RUNNING) {
            error = ERROR_STOPPED;
            UpdateStatus(STATE_STOPPED);
        }
    } else if (!(states & STATE_RUNNING) && State() == STATE_RUNNING) {
        UpdateStatus(STATE_FINISHED);
    }
    return anyRunning;
}

void CControlModule::MainLoop() {
    error = ERROR_NONE;  // what ended the previous run is no news for this one
    UpdateStatus(STATE_RUNNING);
    PrintStartupInformation();
    if (!statusSemaphore) {
        PrintError("Failed to create semaphore for status monitor.");
        Fail(ERROR_SEMAPHORE);
        closeLogfile();
        return;
    }
    // Wake-ups left over from the previous run carry no news.
    while (statusSemaphore->wait(0) == platform::WaitResult::Signaled) {
    }

    CreateChildren();
    const bool built = State() == STATE_RUNNING;
    if (!built) StopChildren();
    // A build that failed keeps the starter waiting until the stages are gone and the host
    // heard of the failure; the start then reports 0.
    if (State() != STATE_ERROR) SignalStarted();

    // A stage may end before the monitor ever waits: the rules are applied before each wait.
    while (CheckChildren()) {
        if (statusSemaphore->wait() != platform::WaitResult::Signaled) {
            PrintError("Failed to access semaphore for status monitor.");
            StopChildren();
            Fail(ERROR_SEMAPHORE);
            break;
        }
    }

    PrintProcessingSpeed();
    DetachChildren();
    DeleteChildren();
    NotifyEnd(State());
}

void CControlModule::PrintStartupInformation() {
    setLogfileName(LogPath());
    startTick = platform::tickCount();
    codedPictures = 0;
    droppedPictures = 0;
}

void CControlModule::PrintProcessingSpeed() {
    const uint32_t elapsed = platform::tickCount() - startTick;
    const uint32_t coded = codedPictures;
    if (startTick != 0 && elapsed != 0 && coded != 0) {
        const uint32_t dropped = droppedPictures;
        printLogfile("\nProcessing time: %20.2f seconds\n", elapsed * 0.001);
        printLogfile("Total number of frames: %10u\n", coded);
        if (dropped != 0) printLogfile("Number of dropped frames: %8u\n", dropped);
        printLogfile("Resulting performance: %14.2f frames per second\n\n", coded * 1000.0 / elapsed);
    }
    startTick = 0;
    codedPictures = 0;
    droppedPictures = 0;
    closeLogfile();
}

}  // namespace quenmark
