#pragma once
// What the time-shift player needs of the record object beside it: the file being written and
// whether the record graph runs. Exported by libholdspool.so next to the mode's exports.

#include "TvapiHandle.h"
#include "WindowsTypes.h"

namespace tvapi {

extern "C" {
// The file the record graph writes, valid while the object lives; "" for a null object.
const char* TimeShiftRecordFileName(const CTimeShiftRecord* record) noexcept;
// 1 while the record graph runs, else 0 (also for a null object).
BOOL TimeShiftRecordRunning(const CTimeShiftRecord* record) noexcept;
}

}  // namespace tvapi
