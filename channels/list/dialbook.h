#ifndef DIALBOOK_H
#define DIALBOOK_H
/* The channel list reader: the user's channel position table (up to 124 positions) read from
 * HKEY_LOCAL_MACHINE "Software\Vantrelle\Pellix\1.0\postable", subkeys "1".."124", each with
 * "tuneCh" (0 unused, 1..62 antenna channel, 113..163 cable channel C13..C63 as 100 + n), "dispCh"
 * (1..99, 0 unused), "stName" (at most 31 characters, Shift-JIS) and "stCode". */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One position; the caller's array holds 124, entry i - 1 for position i (48 bytes each). */
typedef struct ChListEntry {
    uint32_t tuneCh;
    uint32_t dispCh;
    char stName[32]; /* NUL-terminated; "" when missing */
    uint32_t stCode;
    uint32_t unused; /* not written by the reader */
} ChListEntry;

/* Fills the table position by position; a value that cannot be read leaves its field 0 (the name
 * ""). Returns 0 at the first position without "dispCh" (earlier entries filled, later ones
 * untouched), 1 after position 124. */
int Dialbook_GetChList(ChListEntry table[124]);

#ifdef __cplusplus
}
#endif

#endif
