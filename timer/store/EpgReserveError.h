#pragma once
// The store's last error: why the last export failed (0 at load).

#include <cstdint>

namespace calendrix {

enum EpgReserveError : int32_t {
    EPGERR_NONE = 0,
    EPGERR_DISK_SPACE = 1,   // not enough free space for the recording and the other recordings
    EPGERR_OVERLAP = 2,      // overlaps one of the own reservations
    EPGERR_NO_SLOT = 3,      // every number 0..99 is used
    EPGERR_REG_WRITE = 4,    // a registry write failed (nothing of the change was kept)
    EPGERR_NO_DATA = 5,      // a key or value is missing; also the end of an enumeration
    EPGERR_BAD_PARAM = 7,    // bad date text, too long, bad type or quality, a guide entry to cancel
    EPGERR_BAD_PERIOD = 10,  // the end is not after the start
    EPGERR_DISK_QUERY = 11,  // the recording folder's free space cannot be read
    EPGERR_NO_DISP_CH = 12,  // the position has display channel 0
};

}  // namespace calendrix
