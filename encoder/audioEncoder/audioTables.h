#pragma once
// Tables of MPEG-1 Audio Layer II (ISO/IEC 11172-3) used by the encoder.

#include <cstdint>

namespace quenmark {

inline constexpr int kSubbands = 32;
inline constexpr int kSamplesPerFrame = 1152;  // per channel
inline constexpr int kHistorySamples = 512;
inline constexpr int kAnalysisBufferSize = kHistorySamples + kSamplesPerFrame;  // 1664

// Bit rates and sampling frequencies by index: audioEncoder/layer2BitRates.h and
// audioEncoder/samplingFrequencies.h.

// Analysis window C[0..511] (Table C.1).
extern const double kAnalysisWindow[512];

// Scale factor values 2 x 2^(-i/3) for index i = 0..62 (Table B.1).
extern const double kScaleFactor[63];

// A quantisation class (Table B.4): steps, bits per codeword (grouped) or per sample, and
// whether three samples share one codeword.
struct QuantClass {
    uint16_t steps;
    uint8_t bits;
    uint8_t grouped;  // 1: three samples in one codeword
};
extern const QuantClass kQuantClasses[17];

// A bit-allocation table (Tables B.2a-d): per subband the width of its allocation field and,
// per allocation index, the quantisation class (index into kQuantClasses; -1 = no bits).
struct AllocTable {
    int sblimit;
    int allocBitsStereo;  // bits of every allocation field of a two-channel frame
    uint8_t nbal[kSubbands];
    int8_t quantClass[kSubbands][16];
};
extern const AllocTable kAllocTableA;  // B.2a: sblimit 27
extern const AllocTable kAllocTableB;  // B.2b: sblimit 30
extern const AllocTable kAllocTableC;  // B.2c: sblimit 8
extern const AllocTable kAllocTableD;  // B.2d: sblimit 12

}  // namespace quenmark
