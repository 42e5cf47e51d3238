#ifndef CALENDRIX_H
#define CALENDRIX_H
/* The reservation store: timed recordings and viewings kept in the machine registry under
 * "SOFTWARE\Vantrelle\Pellix\1.0\Schedule", where the timer program reads and runs them; the
 * guide application's reservations (same layout, its own key) are listed read-only. Every export
 * returns its failure as FALSE (0) and leaves the reason for QOR_EPGGetLastError. The exports are
 * serialised: one call runs at a time in a process. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t CALENDRIX_BOOL;

/* Registers a recording (type 1, quality 1 high, 4 standard, 7 economy) or a viewing (type 2) on
 * the channel position 1..124 from `start` to `end` ("YYYYMMDDhhmm"); the reservation number goes
 * to `number` (may be null). */
CALENDRIX_BOOL QOR_EPGRegistNewProgram(uint16_t position, const char* start, const char* end, uint16_t type,
                                       int32_t quality, int32_t* number);

/* Cancels own reservation `number` (source 2); the guide's (source 1) are refused. */
CALENDRIX_BOOL QOR_EPGCancelNewProgram(uint8_t source, int32_t number);

/* The station name (at most 31 bytes and a NUL; fewer when `size` is positive and smaller), tuning
 * and display channel of a position; each pointer may be null. */
CALENDRIX_BOOL QOR_PosToChInfo(uint16_t position, char* name, int32_t size, int16_t* tuneCh, int16_t* dispCh);

/* Whether the recording folder's disk holds a recording of `seconds` in `quality` next to every
 * reserved recording. */
CALENDRIX_BOOL QOR_EPGQueryCapacity(int32_t seconds, int32_t quality);

/* The reservations of both sources, the guide's first. Every pointer may be null. `source`: 1 guide,
 * 2 own; `name` of `nameSize` bytes (its low 8 bits); `start` ("YYYYMMDDhhmm", 13 bytes); `type` 1
 * record, 2 view; `quality` for recordings, read only when `type` is given. */
CALENDRIX_BOOL QOR_EPGGetFirstReservation(char* source, int16_t* position, char* name, int32_t nameSize,
                                          char* start, uint32_t* duration, int16_t* type, uint16_t* quality,
                                          int32_t unused, int32_t* number);
CALENDRIX_BOOL QOR_EPGGetNextReservation(char* source, int16_t* position, char* name, int32_t nameSize,
                                         char* start, uint32_t* duration, int16_t* type, uint16_t* quality,
                                         int32_t unused, int32_t* number);

/* The last error (EpgReserveError); the argument is ignored. */
int32_t QOR_EPGGetLastError(int32_t unused);

/* Whether the position has a tuning channel. */
CALENDRIX_BOOL QOR_EPGIsValidPosition(int32_t position);

/* The first position with this display channel, 0xFFFF when none. */
uint16_t QOR_DispToPosCh(uint16_t dispCh);

#ifdef __cplusplus
}
#endif

#endif
