// The time-shift mode's lifecycle: InitTimeShiftRecord, CloseTimeShiftRecord, StartTimeShiftRecord,
// StopTimeShiftRecord, ClearFile, ClearRecStartTime. Each holds csLock; all but the first check the
// mode under it.
#include <memory>

#include "CTimeShiftRecord.h"
#include "HandleLock.h"
#include "Holdspool.h"
#include "Interface.h"
#include "NoThrow.h"
#include "Thumbnail.h"
#include "Volumary.h"

namespace tvapi {

namespace {

// The writer's clearing interface. Ours does not offer it, so the two clearing exports refuse.
constexpr media::GUID IID_StreamFileWriterClear = media::MakeGuid("C893A6BF-7C8D-42F5-B726-FE528EECED74");

// The common body of both clearing exports, entered through WithModeObject with csLock held and
// the record already checked. A record without a writer filter gives TVAPI_ERR_NULL_POINTER; with
// one the answer is TVAPI_ERR_SET, whatever the query finds.
uint32_t askWriterToClear(CTimeShiftRecord& record) {
    const graphkit::FilterPtr& writer = record.m_MPEG2Enc.pFileWriter;
    if (!writer) return TVAPI_ERR_NULL_POINTER;
    if (writer->Element()) {
        media::Interface* clear = nullptr;
        media::QueryInterface(G_OBJECT(writer->Element()), IID_StreamFileWriterClear, &clear);
    }
    return TVAPI_ERR_SET;
}

}  // namespace

extern "C" uint32_t InitTimeShiftRecord(tag_TVAPI_HANDLE* handle, const char* file, int32_t videoKbps,
                                        int32_t audioBitsPerSecond, int32_t mpegType,
                                        int32_t quality) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            // WithModeObject cannot serve here because no record exists yet. Testing under csLock
            // keeps two simultaneous calls from both building a graph on one handle.
            if (handle->nMode != TVAPI_MODE_IDLE || handle->pTimeShiftRecord) return TVAPI_ERR_INVALID_STATE;
            uint32_t status = TVAPI_OK;
            // Until release() below, the unique_ptr owns the record: an early return or an
            // exception destroys it, its destructor tears the graph down, and the handle stays
            // idle.
            auto record = std::make_unique<CTimeShiftRecord>(handle, &status);
            if (status != TVAPI_OK) return status;
            if (uint32_t rc = record->BuildGraph(file, videoKbps, audioBitsPerSecond, mpegType, quality);
                rc != TVAPI_OK)
                return rc;
            CTimeShiftRecord& r = *record;
            // From here the handle owns the record, and CloseTimeShiftRecord deletes it. Pointer
            // and mode are set together because CheckMode demands both. The reference r was taken
            // first, since release() empties the unique_ptr.
            handle->pTimeShiftRecord = record.release();
            handle->nMode = TVAPI_MODE_TIMESHIFT;
            handle->bRunning = 0;
            // The sound reaches the user only through the player.
            MixerSetMute(&handle->mixerLine1, 1);
            // Replaces the antenna input that build() selected with the handle's own. The results
            // of these tuner calls do not change the return code.
            r.m_TVInput.SetInputMode(handle->nInputMode);
            r.m_TVInput.SetChannel(handle->nChannel);
            // Main and sub apart (left and right), for the player's channel-mode filter.
            r.m_TVInput.SetVoiceMode(VOICE_MODE_STEREO);
            r.m_TVInput.SetVoiceMode(VOICE_MODE_MAIN_SUB);
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t CloseTimeShiftRecord(tag_TVAPI_HANDLE* handle, int32_t thumbnailValue,
                                         int32_t thumbnailType) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&] {
        return WithModeObject(handle, kTimeShiftRecordSlot, [&](CTimeShiftRecord& record) -> uint32_t {
            // Once idle, no export reaches an attached player again: the host closes it first.
            if (handle->pTimeShiftPlay) return TVAPI_ERR_INVALID_STATE;
            // A stop that fails here does not end the close: Teardown asks the graph for its state
            // and stops it again if needed.
            if (handle->bRunning == 1) {
                record.StopPlay();
                handle->bRunning = 0;
            }
            record.Teardown();
            const std::string file = record.FileName();
            // Runs after Teardown has released the writer, so no settling wait is asked for. With
            // 1800 frames, value 10 and type 1, the range is 1800 / 30 * 1000 = 60000 ms in steps
            // of 10000 ms. A thumbnail failure does not fail the close.
            MakeThumbnails(file, thumbnailValue, thumbnailType, ThumbnailWait::None);
            // The handle forgets the record before the delete, so it never points at a destroyed
            // object.
            handle->pTimeShiftRecord = nullptr;
            handle->nMode = TVAPI_MODE_IDLE;
            delete &record;
            MixerSetMute(&handle->mixerLine1, 0);
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t StartTimeShiftRecord(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_RUN, [&] {
        return WithModeObject(handle, kTimeShiftRecordSlot, [&](CTimeShiftRecord& record) -> uint32_t {
            if (handle->bRunning == 1) return TVAPI_ERR_ALREADY_RUNNING;
            // Any StartPlay failure is reported as TVAPI_ERR_RUN and leaves bRunning unchanged, so
            // the host may try again.
            if (record.StartPlay() != TVAPI_OK) return TVAPI_ERR_RUN;
            handle->bRunning = 1;
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t StopTimeShiftRecord(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_STOP, [&] {
        return WithModeObject(handle, kTimeShiftRecordSlot, [&](CTimeShiftRecord& record) -> uint32_t {
            if (handle->bRunning == 0) return TVAPI_ERR_NOT_RUNNING;
            // On failure bRunning stays 1, so a second stop is still accepted and a close still
            // tries to stop. Success keeps the record and the mode, which lets the same graph be
            // started again.
            if (record.StopPlay() != TVAPI_OK) return TVAPI_ERR_STOP;
            handle->bRunning = 0;
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t ClearFile(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_SET,
                   [&] { return WithModeObject(handle, kTimeShiftRecordSlot, askWriterToClear); });
}

extern "C" uint32_t ClearRecStartTime(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_SET,
                   [&] { return WithModeObject(handle, kTimeShiftRecordSlot, askWriterToClear); });
}

}  // namespace tvapi
