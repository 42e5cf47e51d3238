/*
 * Lays one reservation out as a registry subkey with its Tuner, Video and Capture children. The
 * writer stops at the first failure and undoes nothing, so registerProgram calls it inside a
 * registry transaction and commits only on success.
 */
#include "ScheduleEntry.h"

#include <cstdio>

#include "CEpgRegKey.h"
#include "StoreKeys.h"
#include "text/Cp932.h"

namespace calendrix {

// Three digits is a minimum width: 7 becomes "007", which entryNumber reads back as 7.
std::string entryKeyName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", number);
    return name;
}

std::string entryName(const ScheduleEntry& e) {
    char text[96];
    // Single digits are padded with a blank, not a zero: 5 March gives " 3月 5日".
    std::snprintf(text, sizeof text, "%4d年%2d月%2d日%2d時%2d分%dCH", e.start.year, e.start.month,
                  e.start.day, e.start.hour, e.start.minute, e.position);
    // Only digits, blanks and the five characters change: always convertible.
    return platform::utf8ToCp932(text).value_or(std::string());
}

bool writeScheduleEntry(const char* scheduleKey, const ScheduleEntry& e) {
    const std::string path = std::string(scheduleKey) + "\\" + entryKeyName(e.number);
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", e.start.day, e.start.month, e.start.year);
    std::snprintf(time, sizeof time, "%02d:%02d", e.start.hour, e.start.minute);
    const std::string name = entryName(e);
    CEpgRegKey key;
    if (!key.SetKey(path.c_str(), machineRoot)) return false;
    // These writes go to the entry's own key; they must precede the SetKey calls below, which move
    // the same `key` object to the children.
    if (!key.WriteDword("Active", 1) || !key.WriteDword("Every", 0) || !key.WriteDword("On", 1) ||
        !key.WriteString("Date", date) ||
        !key.WriteString("Feature", e.record ? featureRecord : featureView) ||
        !key.WriteString("Time", time) || !key.WriteDword("Duration", e.duration) ||
        !key.WriteString("Name", name.c_str()))
        return false;
    if (!key.SetKey((path + "\\Tuner").c_str(), machineRoot) || !key.WriteWord("Channel", e.dispCh))
        return false;
    if (!key.SetKey((path + "\\Video").c_str(), machineRoot) || !key.WriteDword("Scheduled Connector", 1))
        return false;
    // Only a recording gets a Capture key; a viewing ends with Video.
    if (e.record &&
        (!key.SetKey((path + "\\Capture").c_str(), machineRoot) || !key.WriteWord("Quality", e.quality)))
        return false;
    return true;
}

}  // namespace calendrix
