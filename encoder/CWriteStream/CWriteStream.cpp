/*
 * Writes a stream to disk in two phases: SetConfiguration proves that the path can be opened and
 * stores it, and MainLoop later opens the stored path again and writes each received block until a
 * null block, a stop or a failed write ends the run. Each fetched block is freed here after its
 * write, whether or not that succeeded. Configuration has to come before the run and is refused
 * during it.
 */
#include "CWriteStream/CWriteStream.h"

#include <cstdlib>
#include <cstring>

#include "clock/Clock.h"
#include "systemCalls/files.h"

namespace quenmark {

CWriteStream::CWriteStream() : CModule("Stream Output Module") {}

uint32_t CWriteStream::SetConfiguration(const char* path, uint32_t pass) {
    if (IsRunning()) {
        PrintError("The configuration can not be changed while the module is running.");
        return 0;
    }
    if (!path) path = "";
    // The 260-byte field holds at most 259 characters, because the terminator needs the last byte.
    if (std::strlen(path) >= sizeof outputPath) {
        // A cut name would be another file.
        PrintError("Failed to open output file \"%s\".", path);
        outputPath[0] = '\0';
        return 0;
    }
    FileHandle check = fileOpen(path, 2);
    if (check == kInvalidFile) {
        PrintError("Failed to open output file \"%s\".", path);
        outputPath[0] = '\0';
        return 0;
    }
    fileClose(check);
    if (pass > 2) {
        PrintError("Invalid parameter value vbrEncodingPass = %u", pass);
        return 0;
    }
    std::memcpy(outputPath, path, std::strlen(path) + 1);
    vbrEncodingPass = pass;
    return 1;
}

void CWriteStream::MainLoop() {
    if (!inputFifo[0].Create(2, 0)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        return;
    }
    UpdateStatus(STATE_RUNNING);
    FileHandle file = fileOpen(outputPath, 2);
    if (file == kInvalidFile) {
        PrintError("Failed to open output file \"%s\".", outputPath);
        Fail(ERROR_FILE);
        inputFifo[0].Close();
        return;
    }
    SignalStarted();

    while (State() == STATE_RUNNING) {
        void* data;
        uint32_t length;
        if (!FetchInputData(&data, &length, 0)) break;
        if (!data) {
            UpdateStatus(STATE_FINISHED);
            break;
        }
        const int written = fileWriteMemory(file, data, length);
        std::free(data);
        // The sign is tested first: -1 cast to unsigned would be 4294967295 and pass as a complete
        // write.
        if (written < 0 || static_cast<uint32_t>(written) < length) {
            PrintError("Failed to write %u bytes into output file \"%s\" (rc = %d).", length, outputPath,
                       written);
            Fail(ERROR_FILE);
            platform::sleepMs(500);
            break;
        }
        // Tested after the write, so the block in hand reaches the file before the stop takes
        // effect.
        if (stopRequest) {
            error = ERROR_STOPPED;
            UpdateStatus(STATE_STOPPED);
        }
    }
    inputFifo[0].Close();
    fileClose(file);
}

}  // namespace quenmark
