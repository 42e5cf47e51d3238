// Lookups in the channel position table.
#include <string>

#include "CEpgRegKey.h"
#include "ReservationStore.h"
#include "StoreKeys.h"
#include "text/Cp932.h"

namespace calendrix {

namespace {

constexpr int nameBytes = 32;  // what the callers' buffers hold: 31 bytes and the NUL

// Subkey names here are plain decimal: position 5 opens "5", where a reservation would be "005".
bool positionKey(CEpgRegKey& key, int position) {
    return key.SetKey((std::string(positionTableKey) + "\\" + std::to_string(position)).c_str(), machineRoot);
}

}  // namespace

// The stored name is required even when `name` is null, so registerProgram, which asks only for
// dispCh, still fails on a position without one. Outputs are filled in turn; a failure on a later
// value leaves the earlier ones written.
BOOL ReservationStore::positionInfo(WORD position, char* name, int size, short* tuneCh, short* dispCh) {
    error_ = EPGERR_NONE;
    CEpgRegKey key;
    std::string stName;
    if (!positionKey(key, position) || !key.ReadText("stName", stName)) return error_ = EPGERR_NO_DATA, FALSE;
    // Never more than the callers' 32-byte buffers, whatever a stored name holds.
    if (name) platform::cp932CopyCut(name, size > 0 && size < nameBytes ? size : nameBytes, stName);
    DWORD value = 0;
    if (tuneCh) {
        if (!key.ReadDword("tuneCh", &value)) return error_ = EPGERR_NO_DATA, FALSE;
        *tuneCh = static_cast<short>(value);
    }
    if (dispCh) {
        if (!key.ReadDword("dispCh", &value)) return error_ = EPGERR_NO_DATA, FALSE;
        *dispCh = static_cast<short>(value);
    }
    return TRUE;
}

// FALSE has two meanings, told apart by error_: a missing value sets EPGERR_NO_DATA, a stored
// tuneCh of 0 leaves EPGERR_NONE.
BOOL ReservationStore::isValidPosition(int position) {
    CEpgRegKey key;
    DWORD tuneCh = 0;
    if (!positionKey(key, position) || !key.ReadDword("tuneCh", &tuneCh))
        return error_ = EPGERR_NO_DATA, FALSE;
    error_ = EPGERR_NONE;
    return tuneCh != 0 ? TRUE : FALSE;
}

WORD ReservationStore::dispToPosition(WORD dispCh) {
    CEpgRegKey key;
    for (int position = 1; position <= positionCount; ++position) {
        DWORD value = 0;
        // Ascending order makes the lowest position win when several share a channel; unreadable
        // positions are passed over without touching error_.
        if (positionKey(key, position) && key.ReadDword("dispCh", &value) && value == dispCh)
            return static_cast<WORD>(position);
    }
    return 0xFFFF;
}

}  // namespace calendrix
