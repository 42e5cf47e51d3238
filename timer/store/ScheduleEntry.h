#pragma once
// One reservation as the store writes it: subkey "%03d" of the own schedule key with, in this
// order, Active 1, Every 0, On 1, Date, Feature, Time, Duration, Name, then Tuner\Channel,
// Video\Scheduled Connector 1 and, for a recording, Capture\Quality. Texts are REG_SZ without a
// terminating NUL; Name is code page 932.

#include <string>

#include "ReserveTime.h"
#include "WinTypes.h"

namespace calendrix {

inline constexpr const char* featureRecord = "DSVCAP";
inline constexpr const char* featureView = "DSTVUI";

struct ScheduleEntry {
    int number = 0;  // 0..99
    BrokenDownTime start;
    bool record = false;  // else a viewing
    DWORD duration = 0;   // seconds; 0 for a viewing
    int position = 0;     // the channel position, named in Name
    WORD dispCh = 0;      // written as Tuner\Channel
    WORD quality = 0;     // recordings: 1, 4, 7
};

// "%03d" of the number.
std::string entryKeyName(int number);

// "%4d年%2d月%2d日%2d時%2d分%dCH" of the start and position, as code page 932 bytes.
std::string entryName(const ScheduleEntry& entry);

// Writes every value in order below `scheduleKey`; false at the first write that fails.
bool writeScheduleEntry(const char* scheduleKey, const ScheduleEntry& entry);

}  // namespace calendrix
