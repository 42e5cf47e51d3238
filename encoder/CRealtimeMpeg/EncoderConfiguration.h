#pragma once
// What the next run of the encoder is built from, and the values that QuenmarkSetConfig
// derives from its fifteen parameters.

#include <cstdint>

struct EncoderConfiguration {
    uint32_t streamType;     // 1 multiplexed, 2 video elementary, 3 audio elementary
    uint32_t pictureWidth;   // pushed width
    uint32_t pictureHeight;  // coded height: twice the pushed height with doubleLine
    uint32_t inputFourcc;
    uint32_t topFieldFirst;
    uint32_t GOP_M;
    uint32_t GOP_N;
    uint32_t GOP_SIZE;
    uint32_t sequenceHeaderPeriod;  // GOPs between sequence headers
    uint32_t videoBitRate;
    uint32_t upperBitRate;  // 0 = constant bit rate
    uint32_t aspectRatioCode;
    uint32_t frameRateCode;
    uint32_t dropFrameFlag;
    uint32_t mpeg1PictureOption1;
    uint32_t mpeg1PictureOption2;
    uint32_t intraDcPrecision;  // bits
    uint32_t intraVlcFormat;
    uint32_t matrixSelection;  // both the intra and the non-intra selection
    uint32_t vbvBufferSize;    // bits
    uint32_t vbvLowWaterMark;
    uint32_t vbvHighWaterMark;
    uint32_t vbvTarget;  // 0 = free
    uint32_t vbvStartValue;
    uint32_t lookAheadPictures;
    uint32_t fixedQuantiser;  // 0 = rate control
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
