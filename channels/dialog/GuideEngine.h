#pragma once
// The outside guide engine: its library "libguidedataeng.so" in the folder the guide application
// names, told each saved station's display channel, and its region values.

#include "ReceiveRows.h"
#include "RegionEntry.h"

namespace scanwick {

inline constexpr const char* guideAppPathKey = "Software\\Corvane\\GuideDeck\\Dunmarra\\AppPath";
inline constexpr const char* guideConfigKey = "Software\\Corvane\\QOR\\CONFIG";
inline constexpr const char* guideLibraryName = "libguidedataeng.so";

// For every row a save writes, in row order: the first of the region's stations named like the row
// gives `de_SetCustomChannel` (its guide channel, the row's display channel). Without the folder
// value (at most 260 bytes), the library or the function nothing is called.
void tellGuideEngine(const RegionEntry& region, const ReceiveRows& rows);

// "zipUpdate" in the guide's CONFIG key: 0 when its REG_SZ "zipcode" is the region code, 1 (and
// "zipcode" rewritten "%03d") when it is another; nothing when "zipcode" cannot be read.
void updateGuideRegion(int regionCode);

}  // namespace scanwick
