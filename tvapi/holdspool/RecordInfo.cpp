// What the time-shift player reads of the record object beside it.
#include "CTimeShiftRecord.h"
#include "TimeShiftRecordInfo.h"

namespace tvapi {

extern "C" const char* TimeShiftRecordFileName(const CTimeShiftRecord* record) noexcept {
    return record ? record->FileName().c_str() : "";
}

extern "C" BOOL TimeShiftRecordRunning(const CTimeShiftRecord* record) noexcept {
    return record && record->Running() ? 1 : 0;
}

}  // namespace tvapi
