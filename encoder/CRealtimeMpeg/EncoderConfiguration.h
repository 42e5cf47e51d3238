#pragma once
// What the next run of the encoder is built from, and the values that QuenmarkSetConfig
// derives from its fifteen parameters.

#include <cstdint>

#include "videoEncoder/VideoEncoderSettings.h"

namespace quenmark {

struct EncoderConfiguration {
    uint32_t streamType;     // 1 multiplexed, 2 video elementary, 3 audio elementary
    uint32_t pictureWidth;   // pushed width
    uint32_t pictureHeight;  // coded height: twice the pushed height with doubleLine
    uint32_t inputFourcc;
    uint32_t GOP_M;
    uint32_t GOP_N;
    uint32_t GOP_SIZE;
    uint32_t sequenceHeaderPeriod;  // GOPs between sequence headers
    // What the video coding stage gets as it is. Its mpegStandard is 0 until a configuration is
    // accepted, so that the stages of such a run refuse it.
    VideoEncoderSettings video;
    uint32_t audioBitRateIndex;
    uint32_t audioSamplingIndex;  // 0 44100 Hz, 1 48000 Hz, 2 32000 Hz
    uint32_t audioMode;           // 0 stereo
    uint32_t audioProtectionBit;  // 1 = no CRC
    uint32_t doubleLine;
};

struct VbvBand {
    uint32_t bufferSize;
    uint32_t lowWaterMark;
    uint32_t highWaterMark;
    uint32_t startValue;
};

// The VBV values for a video bit rate (bits).
VbvBand vbvBandFor(uint32_t videoBitRate);

// The Layer II bitrate_index of a bit rate (1..14), or 0 when it is not a Layer II rate.
uint32_t layer2BitRateIndex(uint32_t bitRate);

// The configuration's defaults for an MPEG standard (1 or 2), with the 525-line video mode.
EncoderConfiguration defaultConfiguration(uint32_t mpegStandard);

// Sets the GOP structure, frame rate and aspect ratio of 525 or 625 lines.
void applyVideoMode(EncoderConfiguration& config, uint32_t videoLines, uint32_t mpegStandard);

}  // namespace quenmark
