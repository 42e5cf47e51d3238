#pragma once
// The store's state in one object: the last error and the enumeration. The exports act on one
// instance per process (processStore) under one mutex; none of these methods locks, so the
// capacity check runs the enumeration from inside a registration.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EpgReserveError.h"
#include "ReserveTime.h"
#include "WinTypes.h"

namespace calendrix {

// Where an enumeration step delivers an entry; every pointer may be null and is then skipped.
struct ReservationOut {
    char* source = nullptr;     // 1 guide, 2 own
    short* position = nullptr;  // the first position whose dispCh is the entry's Channel
    char* name = nullptr;       // Name, into a buffer of the low 8 bits of nameSize
    int nameSize = 0;
    char* start = nullptr;  // "%04d%02d%02d%02d%02d", 13 bytes
    DWORD* duration = nullptr;
    short* type = nullptr;    // 1 record, 2 view
    WORD* quality = nullptr;  // recordings, and only when type is asked for
    int* number = nullptr;    // the subkey name's decimal value
};

// The result of the overlap scan over the own reservations.
struct OverlapScan {
    int freeNumber = -1;           // the lowest number 0..99 no other entry uses, or -1
    std::vector<int> overlapping;  // numbers of the entries the new time overlaps
};

class ReservationStore {
  public:
    int32_t lastError() const { return error_; }

    BOOL registerProgram(WORD position, const char* start, const char* end, WORD type, int quality,
                         int* number);
    BOOL cancelProgram(BYTE source, int number);
    BOOL positionInfo(WORD position, char* name, int size, short* tuneCh, short* dispCh);
    BOOL queryCapacity(int seconds, int quality);
    BOOL firstReservation(const ReservationOut& out);
    BOOL nextReservation(const ReservationOut& out);
    BOOL isValidPosition(int position);
    WORD dispToPosition(WORD dispCh);
    // Abandons an enumeration in progress.
    void endEnumeration() { walk_ = {}; }

    // The checks before a registration. Dates of "YYYYMMDDhhmm"; the period in seconds, or
    // nullopt with error 10.
    std::optional<int64_t> period(const BrokenDownTime& start, const BrokenDownTime& end);
    // nullopt with error 7 when a text is bad. An entry with an unreadable value sets error 5 and
    // only holds its number; no free number: freeNumber -1 and error 3.
    std::optional<OverlapScan> scanOwn(const char* startText, const char* endText);
    // Whether the disk of the recording folder holds `seconds` of `quality` next to every reserved
    // recording but the own ones numbered in `excluded`.
    bool capacity(int64_t seconds, int quality, const std::vector<int>& excluded);

  private:
    BOOL step(const ReservationOut& out);
    bool readEntry(const std::string& path, int number, int source, const ReservationOut& out);
    bool writeLastChange();

    int32_t error_ = EPGERR_NONE;
    struct Walk {
        bool active = false;
        int source = 0;
        DWORD index = 0;
    } walk_;
};

// The process's store and the mutex every export holds.
ReservationStore& processStore();
std::mutex& processStoreMutex();

// A subkey name's reservation number: its decimal value when it is 1 to 9 decimal digits, else none
// (such a key is no reservation).
std::optional<int> entryNumber(const char* subkeyName);

}  // namespace calendrix
