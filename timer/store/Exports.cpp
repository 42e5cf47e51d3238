// The nine exports: each holds the process's store mutex for its whole call, and no exception
// leaves one (a failure then is FALSE with the last error as it was).
#include <mutex>

#include "ReservationStore.h"
#include "calendrix.h"

// C linkage keeps the names unmangled for lookup by name; default visibility exports them even in
// a build that hides symbols.
#define CALENDRIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The lock is taken inside the try, so a failure to lock also ends in `failed`. The type of
// `failed` is the return type too, and the body's result is converted to it.
template <typename Result, typename Body>
Result guarded(Result failed, Body&& body) noexcept {
    try {
        std::lock_guard lock(calendrix::processStoreMutex());
        return body(calendrix::processStore());
    } catch (...) {
        return failed;
    }
}

using calendrix::ReservationOut;
using calendrix::ReservationStore;

// Filled by position, so the order here has to follow the fields of ReservationOut.
ReservationOut reservationOut(char* source, int16_t* position, char* name, int32_t nameSize, char* start,
                              uint32_t* duration, int16_t* type, uint16_t* quality, int32_t* number) {
    return ReservationOut{source, position, name, nameSize, start, duration, type, quality, number};
}

}  // namespace

CALENDRIX_EXPORT CALENDRIX_BOOL QOR_EPGRegistNewProgram(uint16_t position, const char* start, const char* end,
                                                        uint16_t type, int32_t quality, int32_t* number) {
    return guarded(0, [&](ReservationStore& s) {
        return s.registerProgram(position, start, end, type, quality, number);
    });
}

CALENDRIX_EXPORT CALENDRIX_BOOL QOR_EPGCancelNewProgram(uint8_t source, int32_t number) {
    return guarded(0, [&](ReservationStore& s) { return s.cancelProgram(source, number); });
}

CALENDRIX_EXPORT CALENDRIX_BOOL QOR_PosToChInfo(uint16_t position, char* name, int32_t size, int16_t* tuneCh,
                                                int16_t* dispCh) {
    return guarded(0,
                   [&](ReservationStore& s) { return s.positionInfo(position, name, size, tuneCh, dispCh); });
}

CALENDRIX_EXPORT CALENDRIX_BOOL QOR_EPGQueryCapacity(int32_t seconds, int32_t quality) {
    return guarded(0, [&](ReservationStore& s) { return s.queryCapacity(seconds, quality); });
}

// The unnamed parameter is ignored but keeps `number` in its place for callers. Any pointer may be
// null. Only the low 8 bits of nameSize count, so 300 cuts the name as 44 would.
CALENDRIX_EXPORT CALENDRIX_BOOL QOR_EPGGetFirstReservation(char* source, int16_t* position, char* name,
                                                           int32_t nameSize, char* start, uint32_t* duration,
                                                           int16_t* type, uint16_t* quality, int32_t,
                                                           int32_t* number) {
    return guarded(0, [&](ReservationStore& s) {
        return s.firstReservation(
            reservationOut(source, position, name, nameSize, start, duration, type, quality, number));
    });
}

// Goes on with the walk kept in the store. The mutex covers single calls, not a whole enumeration,
// so two callers taking turns advance the same walk. Each call brings its own pointers and may ask
// for other fields than the one before.
CALENDRIX_EXPORT CALENDRIX_BOOL QOR_EPGGetNextReservation(char* source, int16_t* position, char* name,
                                                          int32_t nameSize, char* start, uint32_t* duration,
                                                          int16_t* type, uint16_t* quality, int32_t,
                                                          int32_t* number) {
    return guarded(0, [&](ReservationStore& s) {
        return s.nextReservation(
            reservationOut(source, position, name, nameSize, start, duration, type, quality, number));
    });
}

// Ask right after the failed call, since others, such as the enumeration, reset the error when
// they start. The argument is ignored.
CALENDRIX_EXPORT int32_t QOR_EPGGetLastError(int32_t) {
    return guarded(0, [](ReservationStore& s) { return s.lastError(); });
}

CALENDRIX_EXPORT CALENDRIX_BOOL QOR_EPGIsValidPosition(int32_t position) {
    return guarded(0, [&](ReservationStore& s) { return s.isValidPosition(position); });
}

// Fails with 0xFFFF rather than 0; the explicit uint16_t also makes that the return type of
// guarded.
CALENDRIX_EXPORT uint16_t QOR_DispToPosCh(uint16_t dispCh) {
    return guarded(uint16_t{0xFFFF}, [&](ReservationStore& s) { return s.dispToPosition(dispCh); });
}
