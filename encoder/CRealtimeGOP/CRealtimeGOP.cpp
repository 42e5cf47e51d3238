/*
 * Turns numbered frames from display order into coding order and types each as I, P or B. MainLoop
 * passes each queued frame to ProcessFrame, which holds B frames in storedB and sends an anchor at
 * once, then has TransmitStoredFrames fill the span back to lastAnchor. The first frame sets the
 * numbers that later ones are measured against. A null block ends the stream: TransmitHeldFrames
 * empties storedB before the null goes on. SetConfiguration must come before the run, because
 * GOP_M sizes storedB.
 */
#include "CRealtimeGOP/CRealtimeGOP.h"

#include <cstdlib>

#include "dataFormat/DummyPicture.h"
#include "dataFormat/PictureFlags.h"

namespace quenmark {

namespace {

// a - b for frame numbers that may wrap.
int32_t since(uint32_t a, uint32_t b) {
    // The cast gives the wrapped difference a sign: since(2, 0xFFFFFFFE) is 4. This holds while
    // the numbers are less than 2^31 apart.
    return static_cast<int32_t>(a - b);
}

}  // namespace

CRealtimeGOP::CRealtimeGOP() : CModule("Realtime GOP Reordering Module") {}

CRealtimeGOP::~CRealtimeGOP() {
    StopAndWait();  // the thread uses the table below
    FreeStoredFrames();
    std::free(storedB);
}

uint32_t CRealtimeGOP::SetConfiguration(uint32_t gopM, uint32_t gopN, uint32_t gopSize, uint32_t period) {
    if (IsRunning()) {
        PrintError("The configuration can not be changed while the module is running.");
        return 0;
    }
    if (gopM < 1 || gopM > 15) {
        PrintError("Invalid GOP_M value %d (allowed range is 1 ... 15).", static_cast<int>(gopM));
        return 0;
    }
    // gopM is at least 1 here, so the modulo can't divide by zero. The members are written only
    // after all three checks, so a refused call keeps the old values.
    if (gopN < 1 || gopN > 60 || gopN % gopM) {
        PrintError("Invalid GOP_N value %d (allowed range is 1 ... 60, must be divisible by GOP_M (%d)).",
                   static_cast<int>(gopN), static_cast<int>(gopM));
        return 0;
    }
    if (gopSize < 1 || gopSize > 60 || gopSize % gopN) {
        PrintError("Invalid GOP_SIZE value %d (allowed range is 1 ... 60, must be divisible by GOP_N (%d)).",
                   static_cast<int>(gopSize), static_cast<int>(gopN));
        return 0;
    }
    GOP_M = gopM;
    GOP_N = gopN;
    GOP_SIZE = gopSize;
    sequenceHeaderPeriod = period;
    return 1;
}

// Walks all GOP_M slots, because TransmitStoredFrames clears slots from the front without lowering
// storedCount; free does nothing on null.
void CRealtimeGOP::FreeStoredFrames() {
    if (!storedB) return;
    for (uint32_t i = 0; i < GOP_M; ++i) {
        std::free(storedB[i]);
        storedB[i] = nullptr;
    }
    storedCount = 0;
}

uint32_t CRealtimeGOP::TransmitDummyFrame(uint32_t flags, uint32_t frameNumber, uint32_t temporalReference,
                                          uint32_t forwardDistance, uint32_t backwardDistance) {
    DummyPicture* dummy =
        dummyCreate(flags, frameNumber, temporalReference, static_cast<uint16_t>(forwardDistance),
                    static_cast<uint16_t>(backwardDistance));
    if (!dummy) {
        PrintError("Failed to allocate %d bytes for dummy picture buffer.",
                   static_cast<int>(DUMMY_PICTURE_SIZE));
        Fail(ERROR_MEMORY);
        return 0;
    }
    return TransmitOutputData(dummy, DUMMY_PICTURE_SIZE);
}

uint32_t CRealtimeGOP::TransmitStoredFrames(uint32_t a, uint32_t c, uint32_t t, uint32_t closed) {
    // With a = 3, c = 6 and t = 6, n is 2: frame 4 gets reference 4 and distances 1 and 2, frame 5
    // gets reference 5 and distances 2 and 1. Adjacent anchors give n = 0.
    const int32_t n = since(c, a) - 1;
    uint32_t kind = PICTURE_DUMMY_PREV;
    bool switchKind = closed != 0;
    uint32_t next = 0;  // the next stored frame, in the order stored
    uint32_t sent = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t number = a + 1 + static_cast<uint32_t>(k);
        const uint32_t reference = t - static_cast<uint32_t>(n) + static_cast<uint32_t>(k);
        const uint32_t forward = closed ? 0 : static_cast<uint32_t>(k) + 1;
        const uint32_t backward = static_cast<uint32_t>(n - k);
        // Only the next stored frame is compared, so a repeated or backward number matches
        // nothing, blocks those behind it and ends in the error after the loop.
        if (next < storedCount && storedB[next]->picture()->frameNumber == number) {
            VideoFrameBuffer* frame = storedB[next];
            // Cleared before the frame leaves, so that FreeStoredFrames can't free it again.
            storedB[next++] = nullptr;
            ++sent;
            if (kind == PICTURE_DUMMY_NEXT) {
                // Once a dummy repeats the following anchor, every frame up to it does too; the
                // stored frame counts as sent in its place.
                std::free(frame);
                if (!TransmitDummyFrame(kind, number, reference, forward, backward)) return 0;
            } else {
                YuvPicture* p = frame->picture();
                p->temporalReference = reference;
                p->forwardDistance = static_cast<uint16_t>(forward);
                p->backwardDistance = static_cast<uint16_t>(backward);
                switchKind = true;
                if (!TransmitOutputData(frame, frame->totalSize)) return 0;
            }
        } else {
            // With anchors 0 and 4 and only frame 2 stored, 1 repeats anchor 0, 2 is sent and 3
            // repeats anchor 4.
            if (switchKind) kind = PICTURE_DUMMY_NEXT;
            if (!TransmitDummyFrame(kind, number, reference, forward, backward)) return 0;
        }
    }
    if (sent < storedCount) {
        PrintError("Not all B-frames could be sent (%d available, %d sent).", static_cast<int>(storedCount),
                   static_cast<int>(sent));
        Fail(ERROR_PROCESSING);
        return 0;
    }
    storedCount = 0;
    return 1;
}

void CRealtimeGOP::ProcessFrame(VideoFrameBuffer* block, uint32_t length) {
    YuvPicture* p = block->picture();
    if (firstFrame) {
        firstFrame = false;
        p->flags |= PICTURE_I | PICTURE_GOP_HEADER | PICTURE_CLOSED_GOP | PICTURE_SEQUENCE_HEADER;
        p->forwardDistance = p->backwardDistance = 0;
        p->temporalReference = 0;
        lastAnchor = lastI = gopStart = lastSequenceHeader = p->frameNumber;
        lastStoredB = p->frameNumber;  // as if 0 at the start, for any first number
        gopBaseReference = 0;
        // A failed hand-over has set the stage's state, which ends the main loop.
        static_cast<void>(TransmitOutputData(block, length));
        return;
    }

    const uint32_t d = p->frameNumber;
    // At or beyond, not equal: with GOP_SIZE 15 and frame 15 skipped, frame 16 opens the GOP.
    if (since(d, gopStart) >= static_cast<int32_t>(GOP_SIZE)) {
        const bool sequenceHeader =
            sequenceHeaderPeriod != 0 && int64_t{since(d, lastSequenceHeader)} > sequenceThreshold;
        p->flags |= PICTURE_I | PICTURE_GOP_HEADER;
        if (sequenceHeader) p->flags |= PICTURE_CLOSED_GOP | PICTURE_SEQUENCE_HEADER;
        p->forwardDistance = p->backwardDistance = 0;
        const uint32_t reference = d - lastAnchor - 1;
        p->temporalReference = reference;
        gopBaseReference = reference;
        if (!TransmitOutputData(block, length)) return;
        if (!TransmitStoredFrames(lastAnchor, d, reference, sequenceHeader ? 1 : 0)) return;
        lastAnchor = lastI = gopStart = d;
        if (sequenceHeader) lastSequenceHeader = d;
        return;
    }

    // A gap after a held B ends the run of B frames: with M = 4, anchor 0 and frame 1 held, frame
    // 3 becomes a P. Had nothing been held, 3 would be a B.
    if (since(d, lastAnchor) < static_cast<int32_t>(GOP_M) &&
        (since(lastStoredB, lastAnchor) <= 0 || since(d, lastStoredB) <= 1)) {
        p->flags |= PICTURE_B;
        // At most GOP_M - 1 numbers lie between two anchors, so it takes repeated or backward
        // numbers to fill the table.
        if (storedCount >= GOP_M) {
            std::free(block);
            PrintError("Overflow of local buffer for B-frames.");
            Fail(ERROR_PROCESSING);
            return;
        }
        storedB[storedCount++] = block;
        lastStoredB = d;
        return;
    }

    p->flags |= PICTURE_P;
    p->forwardDistance = static_cast<uint16_t>(d - lastAnchor);
    p->backwardDistance = 0;
    const uint32_t reference = gopBaseReference + (d - gopStart);
    p->temporalReference = reference;
    if (!TransmitOutputData(block, length)) return;
    if (!TransmitStoredFrames(lastAnchor, d, reference, 0)) return;
    lastAnchor = d;
}

uint32_t CRealtimeGOP::TransmitHeldFrames() {
    if (storedCount == 0) return 1;
    // No anchor follows the held B frames at the end: the last of them becomes that anchor, so
    // every frame the host pushed is coded.
    VideoFrameBuffer* last = storedB[--storedCount];
    // The count is already one lower, so TransmitStoredFrames sees only the rest. With anchor 3
    // and frames 4 and 5 held, 5 goes out as a P with forward distance 2, then 4 as a B.
    storedB[storedCount] = nullptr;
    YuvPicture* p = last->picture();
    const uint32_t d = p->frameNumber;
    p->flags = (p->flags & ~PICTURE_TYPE_MASK) | PICTURE_P;
    p->forwardDistance = static_cast<uint16_t>(d - lastAnchor);
    p->backwardDistance = 0;
    const uint32_t reference = gopBaseReference + (d - gopStart);
    p->temporalReference = reference;
    if (!TransmitOutputData(last, last->totalSize)) return 0;
    if (!TransmitStoredFrames(lastAnchor, d, reference, 0)) return 0;
    lastAnchor = d;
    return 1;
}

void CRealtimeGOP::MainLoop() {
    if (!inputFifo[0].Create(2, 0)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        return;
    }
    UpdateStatus(STATE_RUNNING);
    SignalStarted();

    std::free(storedB);
    storedB = static_cast<VideoFrameBuffer**>(std::calloc(GOP_M, sizeof *storedB));
    if (!storedB) {
        PrintError("Failed to allocate %d bytes for local buffer array.", static_cast<int>(GOP_M * 4));
        Fail(ERROR_MEMORY);
        inputFifo[0].Close();
        return;
    }
    storedCount = 0;
    firstFrame = true;
    sequenceThreshold = int64_t{sequenceHeaderPeriod} * GOP_SIZE - GOP_SIZE / 2;

    while (State() == STATE_RUNNING) {
        void* data;
        uint32_t length;
        if (!FetchInputData(&data, &length, 0)) break;
        if (!data) {
            if (!TransmitHeldFrames()) break;
            if (TransmitOutputData(nullptr, 0)) UpdateStatus(STATE_FINISHED);
            break;
        }
        ProcessFrame(static_cast<VideoFrameBuffer*>(data), length);
    }

    FreeStoredFrames();
    std::free(storedB);
    storedB = nullptr;
    inputFifo[0].Close();
}

}  // namespace quenmark
