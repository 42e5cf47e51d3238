#pragma once
// The stream encoder's settings as the filter holds them in memory. ReadSettings hands a copy to
// the run at each stream start; the getters and setters change them one by one.

#include <cstdint>

namespace ferrolite {

struct EncoderSettingValues {
    uint32_t videoBitRate = 4000;     // kbps
    uint32_t audioBitRate = 224000;   // bit/s
    uint32_t audioChannelCount = 2;   // of the connected audio
    uint32_t dct = 0;                 // 1 "4X4" coding, 0 "8X8"
    uint32_t fdct = 0;                // never stored
    uint32_t doubleLine = 0;          // never stored
    uint32_t videoTimeStamp = 0;      // 1 number frames by time stamps, 0 by media times
    uint32_t audioSync = 1;           // 1 follow the audio clock
    uint32_t audioSyncOverFrame = 1;  // frames of drift tolerated
    uint32_t mpegType = 2;            // 1 MPEG-1 system stream, 2 MPEG-2 program stream
    uint32_t mpegQuality = 0;         // 0 "LOW", 2 "HIGH"
    uint32_t frameRate = 30;          // frames per second, not indexes
    uint32_t frameMaxRate = 30;
    uint32_t frameMinRate = 3;
    uint32_t cpuCheckWatchTime = 25;  // ms
    uint32_t cpuCheckTime = 250;      // ms
    uint32_t cpuMaxUsage = 99;        // percent
    uint32_t cpuMinUsage = 80;        // percent

    bool operator==(const EncoderSettingValues&) const = default;
};

}  // namespace ferrolite
