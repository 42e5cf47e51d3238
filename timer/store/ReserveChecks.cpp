// The checks a registration passes: period, overlap with the own reservations and the free
// number, and the recording folder's capacity.
#include <algorithm>
#include <cstring>
#include <limits>

#include "CEpgRegKey.h"
#include "FreeSpace.h"
#include "ReservationStore.h"
#include "StoreKeys.h"
#include "registry/Registry.h"

namespace calendrix {

namespace {

constexpr int64_t reserveBytes = 0x40000000;  // 1 GiB always stays free

// Video at kbps and 224 kbit/s of audio, in bytes per second.
int64_t bytesPerSecond(DWORD kbps) {
    // 1 kbit/s is 125 bytes per second and 224 kbit/s is 28000, so 8000 kbps gives 1028000.
    // Widening before the multiplication keeps a large stored rate from wrapping at 32 bits.
    return static_cast<int64_t>(kbps) * 125 + 28000;
}

// Subtracts rate x seconds from `left` (at least 0); false when it goes below 0, as a cost too
// large for 64 bits does.
bool spend(int64_t& left, int64_t rate, int64_t seconds) {
    // Dividing avoids a product that could overflow. With left 100 and 30 seconds the quotient is
    // 3: rate 4 (120) is refused, rate 3 leaves 10. The test for seconds > 0 also prevents a
    // division by zero.
    if (seconds > 0 && rate > left / seconds) return left = -1, false;
    left -= rate * seconds;
    return left >= 0;
}

}  // namespace

std::optional<int64_t> ReservationStore::period(const BrokenDownTime& start, const BrokenDownTime& end) {
    auto seconds = periodSeconds(start, end);
    if (!seconds) error_ = EPGERR_BAD_PERIOD;
    return seconds;
}

std::optional<OverlapScan> ReservationStore::scanOwn(const char* startText, const char* endText) {
    const auto start = parseDateText(startText), end = parseDateText(endText);
    if (!start || !end) return error_ = EPGERR_BAD_PARAM, std::nullopt;
    // Whole minutes turned into seconds, so that they compare directly with an entry's Duration.
    const int64_t newStart = minuteNumber(*start) * 60, newEnd = minuteNumber(*end) * 60;

    OverlapScan scan;
    bool used[lastNumber + 1] = {};
    // If the schedule key can't be opened, the loop is skipped and the scan reports no overlap and
    // number 0 free.
    platform::HKEY own = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, ownScheduleKey, 0, platform::KEY_READ, &own) ==
        platform::ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            char name[256];
            DWORD chars = sizeof name;
            const platform::LONG rc = platform::RegEnumKeyEx(own, index, name, &chars);
            if (rc == platform::ERROR_MORE_DATA) continue;  // a name no number has
            if (rc != platform::ERROR_SUCCESS) break;
            const auto number = entryNumber(name);
            if (!number) continue;  // no reservation
            const bool ownsSlot = *number >= firstNumber && *number <= lastNumber;
            CEpgRegKey key;
            std::string date, time;
            DWORD duration = 0;
            std::optional<BrokenDownTime> entryStart;
            if (key.SetKey((std::string(ownScheduleKey) + "\\" + name).c_str(), machineRoot) &&
                key.ReadText("Date", date) && key.ReadText("Time", time) &&
                key.ReadDword("Duration", &duration))
                entryStart = parseEntryTime(date.c_str(), time.c_str());
            if (!entryStart) {
                error_ = EPGERR_NO_DATA;
                if (ownsSlot) used[*number] = true;
                continue;
            }
            const int64_t from = minuteNumber(*entryStart) * 60;
            // Equal starts always clash, even with a viewing of duration 0. An earlier entry
            // clashes while it still runs: one at 20:00 lasting 3600 s blocks a start at 20:30
            // (1800 < 3600) but not at 21:00. A later one clashes if the new time ends after its
            // start, so back-to-back times are allowed.
            const bool overlaps = from == newStart ||
                                  (from < newStart && newStart - from < int64_t{duration}) ||
                                  (from > newStart && newEnd > from);
            // An overlapping entry's number is not marked used, so freeNumber may name it. Callers
            // must look at `overlapping` before they write to freeNumber, as registerProgram does.
            if (overlaps)
                scan.overlapping.push_back(*number);
            else if (ownsSlot)
                used[*number] = true;
        }
        platform::RegCloseKey(own);
    }
    for (int number = firstNumber; number <= lastNumber && scan.freeNumber < 0; ++number)
        if (!used[number]) scan.freeNumber = number;
    // A full table still returns a scan, with any overlaps found; the caller has to test
    // freeNumber itself.
    if (scan.freeNumber < 0) error_ = EPGERR_NO_SLOT;
    return scan;
}

bool ReservationStore::capacity(int64_t seconds, int quality, const std::vector<int>& excluded) {
    CEpgRegKey common;
    common.SetKey(commonKey, machineRoot);
    DWORD hq = 0;
    if (!common.ReadDword("HQ", &hq)) hq = 0;  // never written by the settings: missing means 0
    std::string folder;
    if (!common.ReadText("recpath", folder)) return error_ = EPGERR_NO_DATA, false;
    const auto free = freeBytes(folder);
    if (!free) return error_ = EPGERR_DISK_QUERY, false;
    // Exactly 1 GiB free is refused too, so the budget computed below starts above 0.
    if (*free <= static_cast<uint64_t>(reserveBytes)) return error_ = EPGERR_DISK_SPACE, false;

    DWORD high = 0, normal = 0, economy = 0;
    // HQ picks only the rate for quality 1. All three rates must be readable, whichever quality is
    // asked for, because the reserved recordings may use any of them.
    if (!common.ReadDword(hq == 1 ? "bitrate_live_D1_High_Kbps" : "bitrate_live_Sif_High_Kbps", &high) ||
        !common.ReadDword("bitrate_tmsft_Normal_Kbps", &normal) ||
        !common.ReadDword("bitrate_tmsft_Economy_Kbps", &economy))
        return error_ = EPGERR_NO_DATA, false;
    // One lookup serves both the requested quality and the stored ones; nullopt marks a code with
    // no rate.
    const auto rate = [&](int q) -> std::optional<int64_t> {
        if (q == 1) return bytesPerSecond(high);
        if (q == 4) return bytesPerSecond(normal);
        if (q == 7) return bytesPerSecond(economy);
        return std::nullopt;
    };
    const auto own = rate(quality);
    if (!own || seconds < 0) return error_ = EPGERR_BAD_PARAM, false;
    constexpr uint64_t most = std::numeric_limits<int64_t>::max();
    // Free space is clamped before the cast, since an unsigned value above the signed maximum
    // would turn negative.
    int64_t left = static_cast<int64_t>(*free > most ? most : *free) - reserveBytes;
    // The new recording is charged first, so one that can't fit alone fails before the
    // reservations are walked.
    if (!spend(left, *own, seconds)) return error_ = EPGERR_DISK_SPACE, false;

    char source = 0;
    short type = 0;
    WORD entryQuality = 0;
    DWORD duration = 0;
    int number = 0;
    // `type` must stay set: quality is delivered only when type is asked for. The pointers left
    // null are skipped.
    ReservationOut out;
    out.source = &source;
    out.type = &type;
    out.quality = &entryQuality;
    out.duration = &duration;
    out.number = &number;
    for (BOOL more = firstReservation(out); more; more = nextReservation(out)) {
        if (type != 1) continue;  // viewings cost nothing
        // The source is compared as well, because a guide entry can carry the same number as an
        // excluded own one.
        if (source == sourceOwn && std::find(excluded.begin(), excluded.end(), number) != excluded.end())
            continue;
        const auto cost = rate(entryQuality);
        // A single reserved recording with an unknown quality fails the whole check, as its cost
        // can't be computed.
        if (!cost) return error_ = EPGERR_BAD_PARAM, false;
        if (!spend(left, *cost, duration)) return error_ = EPGERR_DISK_SPACE, false;
    }
    // Clears whatever the overlap scan or the walk left in error_, so success reports no error.
    error_ = EPGERR_NONE;
    return true;
}

BOOL ReservationStore::queryCapacity(int seconds, int quality) {
    // Nothing is excluded, so every reserved recording counts; a negative `seconds` is refused
    // inside capacity.
    return capacity(seconds, quality, {}) ? TRUE : FALSE;
}

}  // namespace calendrix
