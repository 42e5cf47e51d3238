/*
 * Repacks pushed PCM blocks into equal 4608-byte frames. FetchInputData supplies the blocks, their
 * bytes are copied into a pending frame that survives from one block to the next, and each full
 * frame leaves through TransmitOutputData. A null block ends the stream: the last frame goes out
 * padded, followed by a null for the next stage. Received blocks are freed here, while a frame
 * belongs to this loop only until it is passed on.
 */
#include "CReorderAudio/CReorderAudio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "systemCalls/systemCalls.h"

namespace quenmark {

CReorderAudio::CReorderAudio() : CModule("PCM Audio Reordering Module") {}

void CReorderAudio::MainLoop() {
    // The host's push hands over a copy: the caller keeps its buffer.
    if (!inputFifo[0].Create(2, 1)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        return;
    }
    UpdateStatus(STATE_RUNNING);
    SignalStarted();

    const uint32_t frameBytes = samplesPerFrame * 4;
    uint8_t* frame = nullptr;
    uint32_t fill = 0;
    auto newFrame = [&]() -> bool {
        frame = static_cast<uint8_t*>(std::malloc(frameBytes));
        fill = 0;
        if (frame) return true;
        PrintError("Failed to allocate %d bytes for audio frame buffer.", static_cast<int>(frameBytes));
        Fail(ERROR_MEMORY);
        return false;
    };

    while (State() == STATE_RUNNING) {
        void* data;
        uint32_t length;
        if (!FetchInputData(&data, &length, 0)) break;
        if (!data) {
            // End of stream: complete the pending frame with silence (or send a silent one).
            if (!frame && !newFrame()) break;
            std::memset(frame + fill, 0, frameBytes - fill);
            // The pointer is cleared before the transmit, so the free after the loop can't touch a
            // frame already passed on.
            uint8_t* last = frame;
            frame = nullptr;
            if (TransmitOutputData(last, frameBytes) && TransmitOutputData(nullptr, 0))
                UpdateStatus(STATE_FINISHED);
            break;
        }
        const uint8_t* in = static_cast<const uint8_t*>(data);
        uint32_t used = 0;
        bool ok = true;
        while (used < length) {
            if (!frame && !newFrame()) {
                // Leaves through ok rather than directly, so that the received block is still
                // freed.
                ok = false;
                break;
            }
            // A 10000-byte block fills two frames and leaves 784 bytes in a third, which the next
            // block continues.
            const uint32_t n = std::min(frameBytes - fill, length - used);
            memcpy_sse(frame + fill, in + used, n);
            fill += n;
            used += n;
            if (fill == frameBytes) {
                uint8_t* full = frame;
                frame = nullptr;
                if (!TransmitOutputData(full, frameBytes)) {
                    ok = false;
                    break;
                }
            }
        }
        std::free(data);
        if (!ok) break;
    }
    std::free(frame);
    inputFifo[0].Close();
}

}  // namespace quenmark
