// The file play mode's lifecycle: InitFilePlay, CloseFilePlay, StartFilePlay, PauseFilePlay,
// StopFilePlay. Each holds csLock; all but InitFilePlay check the mode under it.
#include <memory>

#include "CFilePlay.h"
#include "HandleLock.h"
#include "NoThrow.h"
#include "Windrel.h"

namespace tvapi {

// Until the last step the handle is untouched, so after a failure it is still idle and
// InitFilePlay can be called again.
extern "C" uint32_t InitFilePlay(tag_TVAPI_HANDLE* handle, const char* file, HWND window, int32_t) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            if (handle->nMode != TVAPI_MODE_IDLE || handle->pFilePlay) return TVAPI_ERR_INVALID_STATE;
            uint32_t status = TVAPI_OK;
            // The unique_ptr owns the player while it is being built; an early return or an
            // exception destroys it.
            auto play = std::make_unique<CFilePlay>(handle, &status);
            if (status != TVAPI_OK) return status;
            if (uint32_t rc = play->BuildGraph(file, window); rc != TVAPI_OK) return rc;
            // From here the handle owns the player, until CloseFilePlay deletes it.
            handle->pFilePlay = play.release();
            handle->nMode = TVAPI_MODE_FILEPLAY;
            return TVAPI_OK;
        });
    });
}

// The graph is stopped first because filters leave a stopped graph only. The handle is cleared
// before the delete, so it never points to a destroyed player.
extern "C" uint32_t CloseFilePlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&] {
        return WithModeObject(handle, kFilePlaySlot, [&](CFilePlay& play) -> uint32_t {
            play.StopPlay();
            play.Teardown();
            handle->pFilePlay = nullptr;
            handle->nMode = TVAPI_MODE_IDLE;
            delete &play;
            return TVAPI_OK;
        });
    });
}

// Whatever code StartPlay fails with becomes TVAPI_ERR_RUN; a code from the mode check is not
// changed.
extern "C" uint32_t StartFilePlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_RUN, [&] {
        return WithModeObject(handle, kFilePlaySlot, [](CFilePlay& play) {
            return play.StartPlay() == TVAPI_OK ? TVAPI_OK : TVAPI_ERR_RUN;
        });
    });
}

// Folds the player's failures into TVAPI_ERR_PAUSE in the same way.
extern "C" uint32_t PauseFilePlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_PAUSE, [&] {
        return WithModeObject(handle, kFilePlaySlot, [](CFilePlay& play) {
            return play.PausePlay() == TVAPI_OK ? TVAPI_OK : TVAPI_ERR_PAUSE;
        });
    });
}

extern "C" uint32_t StopFilePlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_STOP, [&] {
        return WithModeObject(handle, kFilePlaySlot, [](CFilePlay& play) {
            play.StopPlay();
            // The next start plays from the beginning.
            if (play.m_pMediaSeeking) {
                int64_t start = 0;
                // Absolute position 0 is the start of the file; the stop position is left alone.
                // The result is ignored like that of StopPlay.
                play.m_pMediaSeeking->SetPositions(&start, media::AM_SEEKING_AbsolutePositioning, nullptr,
                                                   media::AM_SEEKING_NoPositioning);
            }
            return TVAPI_OK;  // whatever the stop did
        });
    });
}

}  // namespace tvapi
