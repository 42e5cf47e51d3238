#pragma once
// Small made-up elementary streams for the multiplexer tests: video with real sequence, GOP and
// picture headers around filler data, and Layer II frames with real headers. Blocks are cut
// as the coders deliver them: one picture with the headers before it, one audio frame.

#include <cstdint>
#include <cstring>
#include <vector>

namespace muxtest {

using Block = std::vector<uint8_t>;

struct VideoParams {
    uint32_t bitRateField = 10000;  // x 400 bit/s: 4 Mbit/s
    uint32_t vbvField = 112;        // x 16 kbit: 229376 bytes
    uint32_t rateCode = 4;          // 29.97 Hz
    uint32_t pictures = 45;
    uint32_t gopSize = 15;
    uint32_t iSize = 40000, pSize = 16000, bSize = 9000;  // bytes per picture, headers excluded
    uint32_t vbvDelay = 0x4000;
    int32_t lastPictureAdjust = 0;  // added to the last picture's size
};

// Filler that never forms a start code (no zero bytes).
inline void filler(Block& b, uint32_t n, uint32_t seed) {
    for (uint32_t i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(1 + (seed * 131 + i * 7) % 250));
}

inline void putSequenceHeader(Block& b, const VideoParams& v) {
    const uint8_t h[12] = {0,
                           0,
                           1,
                           0xB3,
                           0x2D,  // 720 x 480
                           0x01,
                           0xE0,
                           static_cast<uint8_t>(0x20 | v.rateCode),
                           static_cast<uint8_t>(v.bitRateField >> 10),
                           static_cast<uint8_t>(v.bitRateField >> 2),
                           static_cast<uint8_t>(((v.bitRateField & 3) << 6) | 0x20 | (v.vbvField >> 5)),
                           static_cast<uint8_t>((v.vbvField & 0x1F) << 3)};
    b.insert(b.end(), h, h + 12);
}

inline void putGopHeader(Block& b) {
    const uint8_t h[8] = {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00};
    b.insert(b.end(), h, h + 8);
}

inline void putPictureHeader(Block& b, uint32_t tr, uint32_t type, uint32_t vbvDelay) {
    const uint8_t h[8] = {0,
                          0,
                          1,
                          0,
                          static_cast<uint8_t>(tr >> 2),
                          static_cast<uint8_t>(((tr & 3) << 6) | (type << 3) | (vbvDelay >> 13)),
                          static_cast<uint8_t>(vbvDelay >> 5),
                          static_cast<uint8_t>(((vbvDelay & 0x1F) << 3) | 0x04)};
    b.insert(b.end(), h, h + 8);
}

struct CodedPicture {
    uint32_t tr;
    uint32_t type;  // 1 I, 2 P, 3 B
};

// Coding order of a closed-start GOP with M = 3: I0 P3 B1 B2 P6 B4 B5 ...
inline std::vector<CodedPicture> codingOrder(uint32_t gopSize) {
    std::vector<CodedPicture> order{{0, 1}};
    for (uint32_t anchor = 3; anchor < gopSize + 3; anchor += 3) {
        if (anchor < gopSize) order.push_back({anchor, 2});
        for (uint32_t b = anchor - 2; b < anchor && b < gopSize; ++b)
            order.push_back({b, 3});
    }
    return order;
}

inline std::vector<Block> makeVideo(const VideoParams& v) {
    std::vector<Block> blocks;
    const auto order = codingOrder(v.gopSize);
    for (uint32_t i = 0; i < v.pictures; ++i) {
        Block b;
        const CodedPicture pic = order[i % order.size()];
        if (i % v.gopSize == 0) {
            putSequenceHeader(b, v);
            putGopHeader(b);
        }
        putPictureHeader(b, pic.tr, pic.type, v.vbvDelay);
        int64_t size = pic.type == 1 ? v.iSize : pic.type == 2 ? v.pSize : v.bSize;
        if (i + 1 == v.pictures) size += v.lastPictureAdjust;
        filler(b, static_cast<uint32_t>(size > 0 ? size : 0), i);
        if (i + 1 == v.pictures) {
            const uint8_t end[4] = {0, 0, 1, 0xB7};
            b.insert(b.end(), end, end + 4);
        }
        blocks.push_back(b);
    }
    return blocks;
}

struct AudioParams {
    uint32_t bitRateIndex = 11;  // 224 kbit/s
    uint32_t samplingIndex = 1;  // 48 kHz
    uint32_t frames = 60;
    uint32_t lastFrameSize = 0;  // 0: a whole frame
};

inline uint32_t audioFrameBytes(const AudioParams& a) {
    static const uint32_t rates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const uint32_t sampling[4] = {44100, 48000, 32000, 0};
    return rates[a.bitRateIndex] * 1000 / 8 * 1152 / sampling[a.samplingIndex];
}

inline std::vector<Block> makeAudio(const AudioParams& a) {
    std::vector<Block> blocks;
    const uint32_t frame = audioFrameBytes(a);
    for (uint32_t i = 0; i < a.frames; ++i) {
        const uint32_t size = i + 1 == a.frames && a.lastFrameSize ? a.lastFrameSize : frame;
        Block b{0xFF, 0xFD, static_cast<uint8_t>((a.bitRateIndex << 4) | (a.samplingIndex << 2)), 0x44};
        for (uint32_t k = 4; k < size; ++k)
            b.push_back(static_cast<uint8_t>((i * 17 + k * 29) % 251));
        // A sync pattern inside the frame data, which the multiplexer must pass over.
        if (size > 100) {
            b[50] = 0xFF;
            b[51] = 0xFD;
            b[52] = b[2];
        }
        b.resize(size);
        blocks.push_back(b);
    }
    return blocks;
}

inline Block concat(const std::vector<Block>& blocks) {
    Block all;
    for (const auto& b : blocks)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

}  // namespace muxtest
