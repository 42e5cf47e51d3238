#include "CRealtimeMpeg/EncoderConfiguration.h"

namespace {

// ISO/IEC 11172-3, Layer II column of the bit-rate table (kbit/s); index 0 is free format.
constexpr uint32_t kLayer2Kbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

}  // namespace

VbvBand vbvBandFor(uint32_t videoBitRate) {
    if (videoBitRate <= 1856000) return {327680, 327679, 16384, 311295};
    if (videoBitRate < 3000000) return {1343488, 1343487, 81920, 1327103};
    if (videoBitRate <= 4000000) return {1835008, 1835007, 98304, 999423};
    return {1835008, 1835007, 98304, 1818623};
}

uint32_t layer2BitRateIndex(uint32_t bitRate) {
    for (int index = 14; index >= 0; --index)
        if (kLayer2Kbps[index] * 1000 == bitRate) return static_cast<uint32_t>(index);
    return 0;
}

EncoderConfiguration defaultConfiguration(uint32_t mpegStandard) {
    const bool mpeg2 = mpegStandard == 2;
    EncoderConfiguration c{};
    c.streamType = 1;
    c.pictureWidth = 720;
    c.pictureHeight = 480;
    c.inputFourcc = 0;
    c.topFieldFirst = 0;
    c.sequenceHeaderPeriod = mpeg2 ? 1 : 5;
    c.videoBitRate = 4000000;
    c.upperBitRate = 0;
    c.dropFrameFlag = 0;
    c.mpeg1PictureOption1 = 0;
    c.mpeg1PictureOption2 = 0;
    c.intraDcPrecision = 8;
    c.intraVlcFormat = 0;
    c.matrixSelection = 0;
    const VbvBand band = vbvBandFor(c.videoBitRate);
    c.vbvBufferSize = band.bufferSize;
    c.vbvLowWaterMark = band.lowWaterMark;
    c.vbvHighWaterMark = band.highWaterMark;
    c.vbvTarget = 0;
    c.vbvStartValue = band.startValue;
    c.lookAheadPictures = 3;
    c.fixedQuantiser = 0;
    c.audioBitRateIndex = 11;  // 224 kbit/s
    c.audioSamplingIndex = 1;  // 48 kHz
    c.audioMode = 0;
    c.audioProtectionBit = mpeg2 ? 0 : 1;
    c.doubleLine = 0;
    applyVideoMode(c, 525, mpegStandard);
    return c;
}

void applyVideoMode(EncoderConfiguration& c, uint32_t videoLines, uint32_t mpegStandard) {
    const bool lines625 = videoLines == 625;
    c.GOP_M = 3;
    c.GOP_N = lines625 ? 12 : 15;
    c.GOP_SIZE = c.GOP_N;
    c.frameRateCode = lines625 ? 3 : 4;  // 25 Hz or 29.97 Hz
    // MPEG-2 signals 4:3 display aspect; MPEG-1 gives the pixel aspect of each system.
    c.aspectRatioCode = mpegStandard == 2 ? 2 : (lines625 ? 8 : 12);
}
