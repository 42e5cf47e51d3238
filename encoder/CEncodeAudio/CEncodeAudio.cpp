/*
 * Turns PCM frames from the input queue into MPEG audio frames on the module's own thread.
 * SetConfiguration stores the header fields while the module is idle; MainLoop then prepares the
 * encoder, signals the start and codes one block per pass until a null block, an error or a state
 * change ends it. Input blocks are freed here, and coded blocks are handed on.
 */
#include "CEncodeAudio/CEncodeAudio.h"

#include <cstdlib>
#include <new>

namespace quenmark {

CEncodeAudio::CEncodeAudio() : CModule("MPEG Audio Encoder Module") {}

// Everything is checked before anything is stored, so a refused call leaves the previous
// configuration whole.
uint32_t CEncodeAudio::SetConfiguration(int bitrateIndex, int samplingIndex, int mode, int protectionBit,
                                        int allocation) {
    if (IsRunning()) {
        PrintError("The configuration can not be changed while the module is running.");
        return 0;
    }
    // In the MPEG audio header, index 0 means free format and 15 is forbidden.
    if (bitrateIndex < 1 || bitrateIndex > 14) {
        PrintError("Invalid MPEG audio bitrate index %d (allowed rage is 1 ... 14).", bitrateIndex);
        return 0;
    }
    if (samplingIndex < 0 || samplingIndex > 2) {
        PrintError("Invalid MPEG audio sampling index %d (allowed rage is 0 ... 2).", samplingIndex);
        return 0;
    }
    if (mode < 0 || mode > 3) {
        PrintError("Invalid MPEG audio mode index %d (allowed rage is 0 ... 3).", mode);
        return 0;
    }
    if (protectionBit < 0 || protectionBit > 1) {
        PrintError("Invalid MPEG audio protection bit %d (allowed rage is 0 ... 1).", protectionBit);
        return 0;
    }
    (void)allocation;  // the simple allocation is the only one
    layer = 2;
    audioProtectionBit = protectionBit;
    audioBitRateIndex = bitrateIndex;
    audioSamplingIndex = samplingIndex;
    // At 44.1 kHz a frame is no whole number of bytes: 144 * 224000 / 44100 is about 731.4, so
    // some frames need a padding byte. At 48 kHz it is exactly 672.
    paddingAllowed = samplingIndex == 0 ? 1 : 0;
    audioMode = 0;  // the frames are always coded as stereo
    modeExtension = 0;
    copyright = 0;
    original = 1;
    emphasis = 0;
    simpleAllocation = 1;
    lastValue = 0;
    return 1;
}

void CEncodeAudio::MainLoop() {
    if (!inputFifo[0].Create(2, 0)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        return;
    }
    UpdateStatus(STATE_RUNNING);

    // The encoder is kept for later runs, so its analysis buffers must be cleared below before
    // each one.
    if (!encoder) encoder.reset(new (std::nothrow) AudioEncoder());
    if (!encoder) {
        PrintError("Failed to allocate %d bytes for the MPEG audio encoder.",
                   static_cast<int>(sizeof(AudioEncoder)));
        Fail(ERROR_MEMORY);
        inputFifo[0].Close();
        return;
    }
    AudioEncoder& enc = *encoder;
    clearAnalysisBuffers(enc);
    if (encode_init(enc, audioBitRateIndex, audioProtectionBit, audioMode, audioSamplingIndex) != 0) {
        // encode_init has written the reason to the encoder log.
        Fail(ERROR_PROCESSING);
        inputFifo[0].Close();
        return;
    }
    const int outputSize = frameBufferSize(audioBitRateIndex, audioSamplingIndex);
    SignalStarted();

    // Two 16-bit channels make 4 bytes per sample pair: 1152 * 4 = 4608.
    const uint32_t frameBytes = kSamplesPerFrame * 4;
    while (State() == STATE_RUNNING) {
        void* data;
        uint32_t length;
        if (!FetchInputData(&data, &length, 0)) break;
        // A null block marks the end of the stream. It is passed on first, and the run counts as
        // finished just when that succeeds.
        if (!data) {
            if (TransmitOutputData(nullptr, 0)) UpdateStatus(STATE_FINISHED);
            break;
        }
        if (length > frameBytes) {
            std::free(data);
            PrintError("Invalid PCM frame of %u bytes (a frame holds %u bytes).", length, frameBytes);
            Fail(ERROR_PROCESSING);
            break;
        }
        auto* out = static_cast<uint8_t*>(std::malloc(outputSize));
        if (!out) {
            std::free(data);
            PrintError("Failed to allocate %d bytes for MPEG audio frame buffer.", outputSize);
            Fail(ERROR_MEMORY);
            break;
        }
        // A short block (only ever the caller's own) is completed with silence.
        const int bytes = encodeFrame(enc, static_cast<const int16_t*>(data), static_cast<int>(length / 4), 2,
                                      out, outputSize);
        std::free(data);
        if (bytes <= 0) {
            std::free(out);
            PrintError("Failed to encode an MPEG audio frame.");
            Fail(ERROR_PROCESSING);
            break;
        }
        // The coded block is given away here and not freed in this loop, even when sending fails.
        if (!TransmitOutputData(out, static_cast<uint32_t>(bytes))) break;
    }
    inputFifo[0].Close();
}

}  // namespace quenmark
