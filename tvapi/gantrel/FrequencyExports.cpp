// The frequency table exports: the file, one channel's carrier, the built-in defaults.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "CarrierTables.h"
#include "FrequencyFile.h"
#include "Gantrel.h"
#include "HandleLock.h"
#include "NoThrow.h"

namespace gantrel {
namespace {

using namespace tvapi;

// The element of a band's table for a channel, or null for another band or an index out of range.
template <class A, class C>
auto element(A& antenna, C& cable, int32_t band, int32_t index) -> decltype(&antenna[0]) {
    // Channels count from 1 and the arrays from 0: antenna channel 62 is element 61, while 0 and
    // 63 fall through to null.
    if (band == INPUT_SOURCE_ANTENNA && index >= 1 && index <= RF_CHANNEL_COUNT) return &antenna[index - 1];
    if (band == INPUT_SOURCE_CABLE && index >= 1 && index <= CABLE_CHANNEL_COUNT) return &cable[index - 1];
    return nullptr;
}

// The tables are copied out under csLock: another thread may tune from them meanwhile.
FrequencyTables copyTables(tag_TVAPI_HANDLE* handle) {
    // UnintializeTVAPI calls SaveFrequencyTable with csLock already held, so the lock must be one
    // that its owner can take again.
    std::lock_guard lock(handle->csLock);
    FrequencyTables t;
    std::copy(std::begin(handle->anRFFrequency), std::end(handle->anRFFrequency), t.antenna.begin());
    std::copy(std::begin(handle->anCableFrequency), std::end(handle->anCableFrequency), t.cable.begin());
    return t;
}

}  // namespace

// Both tables change under one hold of the lock, so a thread that also takes csLock sees the old
// pair or the new one, not a mix.
void StoreTables(tag_TVAPI_HANDLE* handle, const FrequencyTables& tables) {
    std::lock_guard lock(handle->csLock);
    std::copy(tables.antenna.begin(), tables.antenna.end(), handle->anRFFrequency);
    std::copy(tables.cable.begin(), tables.cable.end(), handle->anCableFrequency);
}

}  // namespace gantrel

namespace tvapi {

using namespace gantrel;

// Without a registered folder or a file the defaults apply, so a tune never reads an unset table.
extern "C" uint32_t LoadFrequencyTable(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&]() -> uint32_t {
        if (!handle) return TVAPI_ERR_INVALID_HANDLE;
        // The file is read before StoreTables takes csLock, so this function does not hold the
        // lock during file access.
        const auto path = FrequencyFilePath();
        const auto tables = path ? ReadFrequencyFile(*path) : std::nullopt;
        StoreTables(handle, tables ? *tables : DefaultTables());
        // The result tells whether the folder is registered, not whether the file was read: a
        // missing file still gives TVAPI_OK, and TVAPI_ERR_GET comes back with the defaults
        // already stored.
        return path ? TVAPI_OK : TVAPI_ERR_GET;
    });
}

extern "C" uint32_t SaveFrequencyTable(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&]() -> uint32_t {
        if (!handle) return TVAPI_ERR_INVALID_HANDLE;
        const auto path = FrequencyFilePath();
        // TVAPI_ERR_GET means there is no folder to save in; TVAPI_ERR_SET means the write itself
        // failed.
        if (!path) return TVAPI_ERR_GET;
        // copyTables has released its lock by the time the write starts, so the file gets one
        // consistent snapshot.
        return WriteFrequencyFile(*path, copyTables(handle)) ? TVAPI_OK : TVAPI_ERR_SET;
    });
}

// Changes the handle's table only; the file follows at the next SaveFrequencyTable, and a
// LoadFrequencyTable before that discards the change. The kHz value is stored without a range
// check.
extern "C" uint32_t SetChannelFrequecy(tag_TVAPI_HANDLE* handle, int32_t band, int32_t index,
                                       int32_t kHz) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            int32_t* at = element(handle->anRFFrequency, handle->anCableFrequency, band, index);
            if (!at) return TVAPI_ERR_INVALID_PARAM;
            *at = kHz;
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t GetChannelFrequecy(tag_TVAPI_HANDLE* handle, int32_t band, int32_t index,
                                       int32_t* kHz) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            const int32_t* at = element(handle->anRFFrequency, handle->anCableFrequency, band, index);
            // The channel is checked before the pointer, so a bad index with a null kHz gives
            // TVAPI_ERR_INVALID_PARAM.
            if (!at) return TVAPI_ERR_INVALID_PARAM;
            if (!kHz) return TVAPI_ERR_NULL_POINTER;
            *kHz = *at;
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t GetDefaultChannelFrequecy(tag_TVAPI_HANDLE* handle, int32_t band, int32_t index,
                                              int32_t* kHz) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            // Reads the built-in carriers, not the handle's tables. For the antenna band this
            // differs from DefaultTables, which leaves those entries at 0.
            const int32_t* at = element(gantrel::kAntennaCarriers, gantrel::kCableCarriers, band, index);
            if (!at) return TVAPI_ERR_INVALID_PARAM;
            if (!kHz) return TVAPI_ERR_NULL_POINTER;
            *kHz = *at;
            return TVAPI_OK;
        });
    });
}

}  // namespace tvapi
