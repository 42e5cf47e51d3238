#pragma once
// Estimated bits per macroblock by activity class and quantiser_scale_code, one table per
// picture type. The rate control predicts pictures and turns bit shares into quantisers with
// them; the tables are built once and never adapted while coding.

#include <cstdint>

namespace quenmark {

inline constexpr int kActivityClasses = 50;
inline constexpr int kQuantiserCodes = 31;  // quantiser_scale_code 1..31

enum BitTableType : int { BIT_TABLE_I = 0, BIT_TABLE_P = 1, BIT_TABLE_B = 2 };

// Floors: the bits a macroblock is never allocated less than, by the table of its kind. They are
// the tables' (class 0, code 31) entries and serve both the picture minimum and the allocation.
inline constexpr uint32_t kIntraMacroblockFloor = 70;
inline constexpr uint32_t kForwardBackwardMacroblockFloor = 22;
inline constexpr uint32_t kBidirectionalMacroblockFloor = 27;

struct BitTables {
    // bits[type][class][code - 1]
    uint16_t bits[3][kActivityClasses][kQuantiserCodes];

    uint16_t at(int type, int activityClass, int code) const { return bits[type][activityClass][code - 1]; }
};

// Fills the three tables from their end points: for class c the bits fall from hi(c) at code 1
// to lo(c) at code 31 as a power of the code, hi and lo growing geometrically with the class.
void loadDefaultBitTables(BitTables& tables);

}  // namespace quenmark
