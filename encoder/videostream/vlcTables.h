#pragma once
// The variable-length codes of the video syntax, written once as the standard lists them
// (one canonical table per table of the standard), with the lookup grids the writers use
// derived from them at compile time.

#include <array>
#include <cstddef>
#include <cstdint>

#include <span>
#include "videostream/scanOrders.h"

namespace quenmark {

struct VlcCode {
    uint16_t length;  // 0: no code
    uint16_t value;   // the code in the low `length` bits
};

// Parses a code written as a string of '0' and '1' (spaces ignored).
constexpr VlcCode vlcFromBits(const char* bits) {
    VlcCode c{0, 0};
    for (; *bits; ++bits) {
        if (*bits == ' ') continue;
        c.value = static_cast<uint16_t>((c.value << 1) | (*bits == '1' ? 1 : 0));
        ++c.length;
    }
    return c;
}

// One row of a canonical table: the coded symbol and its code.
struct VlcEntry {
    int symbol;
    VlcCode code;
};

// One row of a DCT coefficient table: (run, level magnitude) and the code without its sign bit.
struct RunLevelEntry {
    uint8_t run;
    uint8_t level;
    VlcCode code;
};

// Macroblock type flags (the bits that index the macroblock_type tables).
enum MacroblockTypeFlags : unsigned {
    MB_INTRA = 0x02,
    MB_PATTERN = 0x04,
    MB_BACKWARD = 0x08,
    MB_FORWARD = 0x10,
    MB_QUANT = 0x20,
};

// Canonical tables, in the order of the standard's tables.
extern const std::span<const VlcEntry> macroblockAddressIncrementCodes;  // increments 1..33
inline constexpr VlcCode macroblockEscapeCode = vlcFromBits("0000 0001 000");
extern const std::span<const VlcEntry> macroblockTypeCodesI;  // symbols are MacroblockTypeFlags sets
extern const std::span<const VlcEntry> macroblockTypeCodesP;
extern const std::span<const VlcEntry> macroblockTypeCodesB;
extern const std::span<const VlcEntry> codedBlockPatternCodes;  // 4:2:0 patterns 0..63
extern const std::span<const VlcEntry> motionCodeCodes;         // motion_code -16..16, sign included
extern const std::span<const VlcEntry> dctDcSizeLuminanceCodes;
extern const std::span<const VlcEntry> dctDcSizeChrominanceCodes;
extern const std::span<const RunLevelEntry> dctCoefficientTableZeroCodes;  // general form
extern const std::span<const RunLevelEntry> dctCoefficientTableOneCodes;
inline constexpr VlcCode endOfBlockTableZero = vlcFromBits("10");
inline constexpr VlcCode endOfBlockTableOne = vlcFromBits("0110");
inline constexpr VlcCode dctEscapeCode = vlcFromBits("0000 01");
// The first coefficient of a non-intra block codes (run 0, level 1) as "1" instead of "11".
inline constexpr VlcCode firstCoefficientRun0Level1 = vlcFromBits("1");

// Lookups derived from the canonical tables.
inline constexpr int maxTableLevel = 40;
inline constexpr int maxTableRun = 31;
enum DctTable { DCT_TABLE_ZERO_FIRST = 0, DCT_TABLE_ZERO = 1, DCT_TABLE_ONE = 2 };

VlcCode macroblockAddressIncrementCode(int increment);  // 1..33
// The macroblock_type code for picture_coding_type 1..3 and a flag set; length 0 when none.
VlcCode macroblockTypeCode(int pictureCodingType, unsigned flags);
VlcCode codedBlockPatternCode(unsigned pattern);    // 0..63
VlcCode motionCodeCode(int motionCode);             // -16..16
VlcCode dctDcSizeCode(bool chrominance, int size);  // 0..11
// The code of (run, |level|) without its sign bit; length 0 when the pair must be escaped.
// Inline over the grid: it runs once for every coefficient written.
using DctCoefficientGrid = std::array<std::array<VlcCode, maxTableLevel + 1>, maxTableRun + 1>;
extern const DctCoefficientGrid dctCoefficientGrid[3];
inline VlcCode dctCoefficientCode(DctTable table, int run, int level) {
    if (run < 0 || run > maxTableRun || level < 1 || level > maxTableLevel) return VlcCode{0, 0};
    return dctCoefficientGrid[table][static_cast<size_t>(run)][static_cast<size_t>(level)];
}

}  // namespace quenmark
