/*
 * Multiplexes coded video from input 0 and audio from input 1 on the stage's thread. Each pass
 * refills the inputs whose need flag is set and hands both blocks to the encoder of the configured
 * standard, until the multiplexer reports the end, a stop is requested or a step fails. The
 * settings are stored before the run, and a refused configuration makes the next run fail before
 * it fetches anything. The loop owns each fetched block until it is replaced or the run ends.
 */
#include "CEncodeSystem/CEncodeSystem.h"

#include <cstdlib>

#include "mpeg1System/systemEncoder.h"
#include "mpeg2PS/PSEncoder.h"
#include "systemCalls/files.h"
#include "systemCalls/textbuffer.h"

namespace quenmark {

CEncodeSystem::CEncodeSystem(const char* moduleName)
    : CModule(moduleName), mpeg1Mux(systemStreamSyntax()), mpeg2Mux(programStreamSyntax()) {}

uint32_t CEncodeSystem::SetConfiguration(const char* path, uint32_t standard, uint32_t vcd,
                                         uint32_t nullByte) {
    if (IsRunning()) {
        PrintError("The configuration can not be changed while the module is running.");
        return 0;
    }
    if (!path) path = "";
    // Cleared before the checks, so that a refusal below also cancels an earlier accepted
    // configuration.
    configured = false;
    if (path[0] != '\0') {
        // Created once here so that a bad path is reported before the run starts.
        const FileHandle file = fileOpen(path, 2);
        if (file == kInvalidFile) {
            PrintError("Failed to open output file \"%s\".", path);
            outputPath[0] = '\0';
            return 0;
        }
        fileClose(file);
    }
    if (standard < 1 || standard > 2) {
        PrintError("Invalid MPEG Standard %d (allowed range is 1 ... 2).", static_cast<int>(standard));
        return 0;
    }
    copyText(outputPath, sizeof outputPath, path);
    mpegStandard = standard;
    vcdFlag = vcd;
    audioNullByteFlag = nullByte;
    configured = true;
    return 1;
}

void CEncodeSystem::SetOutputHook(MuxOutputHook hook, void* user) {
    outputHook = hook;
    outputHookUser = user;
}

void CEncodeSystem::MainLoop() {
    if (!inputFifo[0].Create(0, 0) || !inputFifo[1].Create(0, 0)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        inputFifo[0].Close();
        inputFifo[1].Close();
        return;
    }
    UpdateStatus(STATE_RUNNING);

    const bool programStream = mpegStandard == 2;
    SystemMux& mux = programStream ? mpeg2Mux : mpeg1Mux;
    auto encode = programStream ? PSEncoder : systemEncoder;
    // Both are reset, because an earlier run may have used the other standard.
    mpeg1Mux.Reset();
    mpeg2Mux.Reset();
    mux.SetOutputHook(outputHook, outputHookUser);

    FileHandle file = kInvalidFile;
    bool ready = true;
    // The first check that fails decides the error, and the file is opened only after the buffers
    // have been allocated. Without a path, file stays kInvalidFile and the run goes on.
    if (!configured) {
        Fail(ERROR_PROCESSING);
        ready = false;
    } else if (mpegStandard < 1 || mpegStandard > 2) {
        PrintError("Invalid MPEG Standard %d (allowed range is 1 ... 2).", static_cast<int>(mpegStandard));
        Fail(ERROR_PROCESSING);
        ready = false;
    } else if (!mux.Allocate()) {
        PrintError("Failed to allocate memory for the multiplexer buffers.");
        Fail(ERROR_MEMORY);
        ready = false;
    } else if (outputPath[0] != '\0') {
        file = fileOpen(outputPath, 2);
        if (file == kInvalidFile) {
            PrintError("Failed to open output file \"%s\".", outputPath);
            Fail(ERROR_FILE);
            ready = false;
        }
    }
    if (!ready) {
        inputFifo[0].Close();
        inputFifo[1].Close();
        return;
    }
    SignalStarted();

    // Both start at 1, so the first pass fetches one block from each input before encode is
    // called. The loop never sets them itself afterwards; it hands them to encode on every pass.
    uint32_t needVideo = 1;
    uint32_t needAudio = 1;
    void* videoBlock = nullptr;
    void* audioBlock = nullptr;
    uint32_t videoLength = 0;
    uint32_t audioLength = 0;
    bool videoEnded = false;
    bool audioEnded = false;
    while (State() == STATE_RUNNING) {
        // A block is freed only when its successor is due, since encode gets the same block again
        // while the flag is 0. The pointer is cleared before the fetch, or leaving the loop on a
        // failed fetch would free the old block a second time below.
        if (needVideo && !videoEnded) {
            std::free(videoBlock);
            videoBlock = nullptr;
            if (!FetchInputData(&videoBlock, &videoLength, 0)) break;
            // A null block marks the end of this input, which is then not fetched again. If video
            // ends first, encode goes on being called with a null video block, length 0 and
            // videoEnded set while audio still arrives.
            if (!videoBlock) {
                videoEnded = true;
                videoLength = 0;
            }
        }
        if (needAudio && !audioEnded) {
            std::free(audioBlock);
            audioBlock = nullptr;
            if (!FetchInputData(&audioBlock, &audioLength, 1)) break;
            if (!audioBlock) {
                audioEnded = true;
                audioLength = 0;
            }
        }
        if (!encode(mux, static_cast<const uint8_t*>(videoBlock), videoLength,
                    static_cast<const uint8_t*>(audioBlock), audioLength, videoEnded, audioEnded, file,
                    needVideo, needAudio)) {
            Fail(ERROR_PROCESSING);
            break;
        }
        // The end of the stream is tested before the stop request, so a stop that arrives during
        // the last pass still leaves the run finished, without an error. Either state change ends
        // the loop.
        if (mux.Finished()) {
            UpdateStatus(STATE_FINISHED);
        } else if (stopRequest) {
            error = ERROR_STOPPED;
            UpdateStatus(STATE_STOPPED);
        }
    }
    std::free(videoBlock);
    std::free(audioBlock);
    inputFifo[0].Close();
    inputFifo[1].Close();
    fileClose(file);
}

}  // namespace quenmark
