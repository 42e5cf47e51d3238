#pragma once
// The regions and their stations as the region file "VavODOD.dat" gives them.

#include <string>
#include <vector>

namespace scanwick {

inline constexpr size_t maxRegions = 140;
inline constexpr size_t maxStationsPerRegion = 60;
inline constexpr size_t maxStationNames = 200;

struct StationEntry {
    std::string name;        // Shift-JIS, at most 31 bytes
    int guideChannel = 0;    // the guide engine's number of the station; the preset's display channel
    int receiveChannel = 0;  // antenna channel 1..62 (other values end a preset)
    int position = 0;        // the preset's position
};

struct RegionEntry {
    int code = 0;                        // the region code saved as "zipcode"
    std::string name;                    // never empty, at most 31 bytes
    int number = 0;                      // the third field, kept as read
    std::vector<StationEntry> stations;  // at most 60, in file order
};

struct RegionTable {
    std::vector<RegionEntry> regions;       // at most 140, in file order
    std::vector<std::string> stationNames;  // at most 200 distinct non-empty names, first seen first
};

}  // namespace scanwick
