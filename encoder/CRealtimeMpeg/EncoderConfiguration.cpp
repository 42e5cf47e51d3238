/*
 * Holds the tables and rules that turn a few host settings into a full encoder configuration.
 * defaultConfiguration fills in every group and calls applyVideoMode for the values that depend on
 * the line count; callers then overwrite what they know better.
 */
#include "CRealtimeMpeg/EncoderConfiguration.h"

#include "audioEncoder/layer2BitRates.h"

namespace quenmark {

// The bounds are uneven: 3000000 already belongs to the third band. The last two bands differ only
// in the start value, 999423 against 1818623.
VbvBand vbvBandFor(uint32_t videoBitRate) {
    if (videoBitRate <= 1856000) return {327680, 327679, 16384, 311295};
    if (videoBitRate < 3000000) return {1343488, 1343487, 81920, 1327103};
    if (videoBitRate <= 4000000) return {1835008, 1835007, 98304, 999423};
    return {1835008, 1835007, 98304, 1818623};
}

// Only exact matches count: 224000 gives 11, 224500 gives 0.
uint32_t layer2BitRateIndex(uint32_t bitRate) {
    for (int index = 14; index >= 0; --index)
        if (layer2BitRateKbps[index] * 1000 == bitRate) return static_cast<uint32_t>(index);
    return 0;
}

EncoderConfiguration defaultConfiguration(uint32_t mpegStandard) {
    const bool mpeg2 = mpegStandard == 2;
    const VbvBand band = vbvBandFor(4000000);
    EncoderConfiguration c{
        .streamType = 1,
        .pictureWidth = 720,
        .pictureHeight = 480,
        .inputFourcc = 0,
        .GOP_M = 3,
        .GOP_N = 15,
        .GOP_SIZE = 15,
        .sequenceHeaderPeriod = mpeg2 ? 1u : 5u,
        .video =
            VideoEncoderSettings{
                .mpegStandard = mpegStandard,
                .bitRate = 4000000,
                .vbvBufferSize = band.bufferSize,
                .vbvLowWaterMark = band.lowWaterMark,
                .vbvHighWaterMark = band.highWaterMark,
                .vbvStartValue = band.startValue,
                .lookAheadPictures = 3,
            },
        .audioBitRateIndex = 11,  // 224 kbit/s
        .audioSamplingIndex = 1,  // 48 kHz
        .audioMode = 0,
        .audioProtectionBit = mpeg2 ? 0u : 1u,
        .doubleLine = 0,
    };
    applyVideoMode(c, 525, mpegStandard);
    return c;
}

void applyVideoMode(EncoderConfiguration& c, uint32_t videoLines, uint32_t mpegStandard) {
    const bool lines625 = videoLines == 625;
    c.GOP_M = 3;
    // Both lengths are multiples of GOP_M, as the GOP stage demands, and last about half a second:
    // 12 / 25 = 0.48 s and 15 / 29.97 = 0.5 s.
    c.GOP_N = lines625 ? 12 : 15;
    c.GOP_SIZE = c.GOP_N;
    c.video.frameRateCode = lines625 ? 3 : 4;  // 25 Hz or 29.97 Hz
    // MPEG-2 signals 4:3 display aspect; MPEG-1 gives the pixel aspect of each system.
    c.video.aspectRatioCode = mpegStandard == 2 ? 2 : (lines625 ? 8 : 12);
}

}  // namespace quenmark
