#pragma once
// The variable-length code tables of the video syntax that the checker reads, transcribed for
// the checker alone from Annex B of ISO/IEC 13818-2 (the MPEG-1 tables are the same codes). The
// encoder keeps its own copy; the checker must not share it, or a wrong code would pass here.
// Each code is written as the standard prints it: '0' and '1', spaces for reading only.

#include <span>

namespace annexB {

struct Row {
    int symbol;
    const char* code;
};

// A DCT coefficient: run of zeros, level magnitude, and the code without its sign bit.
struct CoefficientRow {
    int run;
    int level;
    const char* code;
};

// The columns of the macroblock_type tables, as bits of one symbol.
enum MacroblockTypeFlag : int {
    kIntra = 0x02,
    kPattern = 0x04,
    kMotionBackward = 0x08,
    kMotionForward = 0x10,
    kQuant = 0x20,
};

extern const std::span<const Row> macroblockAddressIncrement;  // B.1: increments 1..33
inline constexpr const char* macroblockEscape = "0000 0001 000";
inline constexpr const char* macroblockStuffing = "0000 0001 111";  // MPEG-1 only
extern const std::span<const Row> macroblockTypeI;                  // B.2
extern const std::span<const Row> macroblockTypeP;                  // B.3
extern const std::span<const Row> macroblockTypeB;                  // B.4
extern const std::span<const Row> codedBlockPattern;                // B.9: 4:2:0 patterns 0..63
extern const std::span<const Row> motionCode;                       // B.10: -16..16, sign bit included
extern const std::span<const Row> dctDcSizeLuminance;               // B.12
extern const std::span<const Row> dctDcSizeChrominance;             // B.13
extern const std::span<const CoefficientRow> dctCoefficientsZero;   // B.14
extern const std::span<const CoefficientRow> dctCoefficientsOne;    // B.15
inline constexpr const char* endOfBlockZero = "10";
inline constexpr const char* endOfBlockOne = "0110";
inline constexpr const char* dctEscape = "0000 01";
// The first coefficient of a non-intra block, table B.14: (0, 1) is "1" (no end of block there).
inline constexpr const char* firstCoefficientRun0Level1 = "1";

}  // namespace annexB
