// The enumeration of both sources' reservations: the guide's key first, then the own one.
#include <cstdio>
#include <cstring>

#include "CEpgRegKey.h"
#include "ReservationStore.h"
#include "ScheduleEntry.h"
#include "StoreKeys.h"
#include "registry/Registry.h"
#include "text/Cp932.h"

namespace calendrix {

namespace {

const char* scheduleKey(int source) {
    return source == sourceGuide ? guideScheduleKey : ownScheduleKey;
}

// Tests by opening for reading, so a key this user may not read counts as absent.
bool keyExists(const char* path) {
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, path, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return false;
    platform::RegCloseKey(key);
    return true;
}

// The subkey at `index`: 1 found, 0 past the last, -1 the key cannot be opened; a name too long for
// any reservation is returned empty.
int subkeyAt(const char* path, DWORD index, std::string& name) {
    // Opened anew for each index, so no handle stays open between two calls of an enumeration.
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, path, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return -1;
    char buffer[256];
    DWORD chars = sizeof buffer;
    const platform::LONG rc = platform::RegEnumKeyEx(key, index, buffer, &chars);
    platform::RegCloseKey(key);
    // Still 1, not 0: the caller would take 0 for the end of the list and lose the entries behind
    // this one.
    if (rc == platform::ERROR_MORE_DATA) return name.clear(), 1;
    if (rc != platform::ERROR_SUCCESS) return 0;
    name.assign(buffer, chars);
    return 1;
}

}  // namespace

// Begins a new walk at the guide's key, or at the own key when the guide has none. step then moves
// from guide to own by itself, so both are covered from either start.
BOOL ReservationStore::firstReservation(const ReservationOut& out) {
    error_ = EPGERR_NONE;
    walk_ = {};
    if (keyExists(guideScheduleKey))
        walk_.source = sourceGuide;
    else if (keyExists(ownScheduleKey))
        walk_.source = sourceOwn;
    else
        return error_ = EPGERR_NO_DATA, FALSE;
    walk_.active = true;
    return step(out);
}

BOOL ReservationStore::nextReservation(const ReservationOut& out) {
    error_ = EPGERR_NONE;
    return step(out);
}

// Delivers the next readable entry. walk_ keeps source and index between calls, so each call goes
// on where the last one stopped.
BOOL ReservationStore::step(const ReservationOut& out) {
    while (walk_.active) {
        std::string name;
        const int found = subkeyAt(scheduleKey(walk_.source), walk_.index, name);
        // A key that cannot be opened (-1) ends its source just as the last subkey does, so a
        // missing own key reads as an empty one.
        if (found <= 0) {
            if (walk_.source == sourceGuide) {  // on to the own key
                walk_.source = sourceOwn;
                walk_.index = 0;
                continue;
            }
            break;  // the end
        }
        // Moved on before the entry is read, so an entry that turns out incomplete is not met
        // again.
        ++walk_.index;
        const auto number = entryNumber(name.c_str());
        if (number &&
            readEntry(std::string(scheduleKey(walk_.source)) + "\\" + name, *number, walk_.source, out))
            return TRUE;
        error_ = EPGERR_NO_DATA;  // incomplete: skipped
    }
    walk_ = {};
    return error_ = EPGERR_NO_DATA, FALSE;
}

// Collects one reservation from its key and the subkeys Tuner and Capture. A null pointer in out
// means the field is not wanted: its value is not read, and its absence does not drop the entry.
// Feature is needed in any case, because the type decides whether there is a quality.
bool ReservationStore::readEntry(const std::string& path, int number, int source, const ReservationOut& out) {
    CEpgRegKey key;
    std::string feature;
    if (!key.SetKey(path.c_str(), machineRoot) || !key.ReadText("Feature", feature)) return false;
    const short type = feature == featureRecord ? 1 : 2;

    // Everything asked for is read before anything is delivered.
    std::optional<short> position;
    if (out.position) {
        DWORD channel = 0;
        CEpgRegKey tuner;
        if (!tuner.SetKey((path + "\\Tuner").c_str(), machineRoot) || !tuner.ReadDword("Channel", &channel))
            return false;
        CEpgRegKey table;
        // The first position whose dispCh equals the tuner's channel wins: with channel 8 at
        // positions 3 and 7 the result is 3. If none matches, the entry is still delivered and the
        // caller's position stays as it was.
        for (int p = 1; p <= positionCount && !position; ++p) {
            DWORD dispCh = 0;
            if (table.SetKey((std::string(positionTableKey) + "\\" + std::to_string(p)).c_str(),
                             machineRoot) &&
                table.ReadDword("dispCh", &dispCh) && dispCh == channel)
                position = static_cast<short>(p);
        }
    }
    std::string name;
    if (out.name && !key.ReadText("Name", name)) return false;
    char start[16] = {};
    if (out.start) {
        std::string date, time;
        if (!key.ReadText("Date", date) || !key.ReadText("Time", time)) return false;
        const auto t = parseEntryTime(date.c_str(), time.c_str());
        if (!t) return false;
        // Twelve digits without separators: 5 March 2024, 07:09 becomes 202403050709.
        std::snprintf(start, sizeof start, "%04d%02d%02d%02d%02d", t->year, t->month, t->day, t->hour,
                      t->minute);
    }
    DWORD duration = 0;
    if (out.duration && !key.ReadDword("Duration", &duration)) return false;
    WORD quality = 0;
    // Only an entry of type 1 has a quality to deliver, and only a caller who also takes the type
    // can tell whether it was filled. Otherwise Capture is not opened.
    const bool wantsQuality = out.type && out.quality && type == 1;
    if (wantsQuality) {
        CEpgRegKey capture;
        if (!capture.SetKey((path + "\\Capture").c_str(), machineRoot) ||
            !capture.ReadWord("Quality", &quality))
            return false;
    }

    if (out.source) *out.source = static_cast<char>(source);
    if (out.position && position) *out.position = *position;
    // A name longer than the buffer is cut on a character boundary, not a reason to hide the entry.
    if (out.name) platform::cp932CopyCut(out.name, static_cast<unsigned>(out.nameSize) & 0xFF, name);
    // The 12 digits and their NUL, so the caller's buffer needs 13 bytes.
    if (out.start) std::memcpy(out.start, start, 13);
    if (out.duration) *out.duration = duration;
    if (out.type) *out.type = type;
    if (wantsQuality) *out.quality = quality;
    if (out.number) *out.number = number;
    return true;
}

}  // namespace calendrix
