// Registration and cancelling: each change, with its keys' security and the change stamp, is one
// registry transaction, so a failure (or a process killed half-way) leaves nothing of it.
#include "ReservationStore.h"

#include <cstdio>

#include "CEpgRegKey.h"
#include "KeyAccess.h"
#include "LocalTime.h"
#include "ScheduleEntry.h"
#include "StoreKeys.h"
#include "registry/RegistryTransaction.h"

namespace calendrix {

namespace {
constexpr int64_t longestRecording = 10800;  // seconds
constexpr WORD typeRecord = 1, typeView = 2;
}  // namespace

ReservationStore& processStore() {
    static ReservationStore store;
    return store;
}

std::mutex& processStoreMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<int> entryNumber(const char* name) {
    if (!name || !*name) return std::nullopt;
    int value = 0, digits = 0;
    for (const char* c = name; *c; ++c, ++digits) {
        if (*c < '0' || *c > '9' || digits == 9) return std::nullopt;
        value = value * 10 + (*c - '0');
    }
    return value;
}

bool ReservationStore::writeLastChange() {
    const std::tm now = localNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d,%02d:%02d:%02d", now.tm_mday, now.tm_mon + 1,
                  now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
    CEpgRegKey key;
    return key.SetKey(ownScheduleKey, machineRoot) && key.WriteString(lastChangeValue, stamp);
}

BOOL ReservationStore::registerProgram(WORD position, const char* startText, const char* endText, WORD type,
                                       int quality, int* number) {
    error_ = EPGERR_NONE;
    auto scan = scanOwn(startText, endText);
    if (!scan) return FALSE;  // a bad date text (7)
    if (!scan->overlapping.empty()) return error_ = EPGERR_OVERLAP, FALSE;
    if (scan->freeNumber < 0) return FALSE;  // every number used (3)

    short dispCh = 0;
    if (!positionInfo(position, nullptr, 0, nullptr, &dispCh)) return FALSE;
    if (dispCh == 0) return error_ = EPGERR_NO_DISP_CH, FALSE;

    ScheduleEntry entry;
    entry.start = *parseDateText(startText);
    entry.position = position;
    entry.dispCh = static_cast<WORD>(dispCh);
    if (type == typeRecord) {
        const auto seconds = period(entry.start, *parseDateText(endText));
        if (!seconds) return FALSE;
        if (*seconds > longestRecording) return error_ = EPGERR_BAD_PARAM, FALSE;
        if (!capacity(*seconds, quality, scan->overlapping)) return FALSE;
        entry.record = true;
        entry.duration = static_cast<DWORD>(*seconds);
        entry.quality = static_cast<WORD>(quality);
    } else if (type != typeView) {
        return error_ = EPGERR_BAD_PARAM, FALSE;
    }

    platform::RegistryTransaction transaction(platform::HKEY_LOCAL_MACHINE);
    // Scanned again under the store's write lock: another process may have taken the number.
    scan = scanOwn(startText, endText);
    if (!scan) return FALSE;
    if (!scan->overlapping.empty()) return error_ = EPGERR_OVERLAP, FALSE;
    entry.number = scan->freeNumber;
    const std::string path = std::string(ownScheduleKey) + "\\" + entryKeyName(entry.number);
    bool written = writeScheduleEntry(ownScheduleKey, entry);
    if (written) {
        grantEveryone(path.c_str(), machineRoot);  // its result changes nothing; a failure fails the commit
        written = writeLastChange() && transaction.commit() == platform::ERROR_SUCCESS;
    }
    if (!written) return error_ = EPGERR_REG_WRITE, FALSE;
    if (number) *number = entry.number;
    return TRUE;
}

BOOL ReservationStore::cancelProgram(BYTE source, int number) {
    error_ = EPGERR_NONE;
    if (source != sourceOwn) return error_ = EPGERR_BAD_PARAM, FALSE;  // the guide's are the guide's

    platform::RegistryTransaction transaction(platform::HKEY_LOCAL_MACHINE);
    const std::string name = entryKeyName(number);
    CEpgRegKey key;
    bool deleted = key.SetKey((std::string(ownScheduleKey) + "\\" + name).c_str(), machineRoot);
    for (const char* sub : {"Tuner", "Video", "Capture"})
        deleted = deleted && key.DeleteSubKey(sub);
    deleted = deleted && key.SetKey(ownScheduleKey, machineRoot) && key.DeleteSubKey(name.c_str());
    // An entry that stays would still run: its cancel must not report success.
    if (!deleted) return error_ = EPGERR_REG_WRITE, FALSE;
    if (!writeLastChange()) return error_ = EPGERR_NO_DATA, FALSE;
    if (transaction.commit() != platform::ERROR_SUCCESS) return error_ = EPGERR_REG_WRITE, FALSE;
    return TRUE;
}

}  // namespace calendrix
