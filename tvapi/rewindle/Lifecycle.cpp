// The time-shift player's lifecycle. Each export holds csLock; all but the two Init exports check
// the play mode under it. The initialisation thread never touches the handle: the exports join it
// and then, still under the lock, detach and destroy a player whose initialisation failed.
#include <memory>

#include "CTimeShiftPlay.h"
#include "HandleLock.h"
#include "NoThrow.h"
#include "Rewindle.h"
#include "waits/Wait.h"

namespace tvapi {

namespace {

constexpr uint32_t kCancelJoinMs = 10000;
// The thread's own waits end by themselves within 12 s.
constexpr uint32_t kBuildJoinMs = 15000;

// Under csLock: the player is detached and goes.
void Remove(tag_TVAPI_HANDLE* handle, CTimeShiftPlay& play) {
    handle->pTimeShiftPlay = nullptr;
    delete &play;
}

// Both Init exports: time-shift mode without a player.
uint32_t CheckFreeSlot(const tag_TVAPI_HANDLE* handle) {
    return handle->nMode != TVAPI_MODE_TIMESHIFT || handle->pTimeShiftPlay ? TVAPI_ERR_INVALID_STATE
                                                                           : TVAPI_OK;
}

}  // namespace

extern "C" uint32_t InitTimeShiftPlay(tag_TVAPI_HANDLE* handle, const char* file, HWND window,
                                      int32_t) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            if (uint32_t rc = CheckFreeSlot(handle); rc != TVAPI_OK) return rc;
            if (!file) return TVAPI_ERR_NULL_POINTER;
            uint32_t status = TVAPI_OK;
            auto play = std::make_unique<CTimeShiftPlay>(handle, &status);
            if (status != TVAPI_OK) return status;
            if (uint32_t rc = play->BuildGraph(file, window); rc != TVAPI_OK) return rc;
            handle->pTimeShiftPlay = play.release();
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t CloseTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&] {
        return WithModeObject(handle, kTimeShiftPlaySlot, [&](CTimeShiftPlay& play) -> uint32_t {
            // A running initialisation thread ends first (each of its waits ends on the cancel).
            play.CancelInitialize();
            play.JoinInitialize(platform::INFINITE);
            play.StopPlay();
            play.Teardown();
            Remove(handle, play);
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t StartTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_RUN, [&] {
        return WithModeObject(handle, kTimeShiftPlaySlot, [](CTimeShiftPlay& play) {
            return play.StartPlay() == TVAPI_OK ? TVAPI_OK : TVAPI_ERR_RUN;
        });
    });
}

extern "C" uint32_t PauseTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_PAUSE, [&] {
        return WithModeObject(handle, kTimeShiftPlaySlot, [](CTimeShiftPlay& play) {
            return play.PausePlay() == TVAPI_OK ? TVAPI_OK : TVAPI_ERR_PAUSE;
        });
    });
}

extern "C" uint32_t StopTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_STOP, [&] {
        return WithModeObject(handle, kTimeShiftPlaySlot, [](CTimeShiftPlay& play) {
            play.StopPlay();
            return TVAPI_OK;  // whatever the stop did
        });
    });
}

extern "C" uint32_t InitTimeShiftPlayEx(tag_TVAPI_HANDLE* handle, const char* file, HWND notify, UINT message,
                                        HANDLE* thread) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            if (!file) return TVAPI_ERR_NULL_POINTER;
            if (uint32_t rc = CheckFreeSlot(handle); rc != TVAPI_OK) return rc;
            uint32_t status = TVAPI_OK;
            auto play = std::make_unique<CTimeShiftPlay>(handle, &status);
            if (status != TVAPI_OK) return status;
            if (uint32_t rc = play->StartInitialize(file, notify, message, thread); rc != TVAPI_OK) return rc;
            handle->pTimeShiftPlay = play.release();
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t BuildTimeShiftPlayEx(tag_TVAPI_HANDLE* handle, const char* file, HWND window,
                                         int32_t) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithModeObject(handle, kTimeShiftPlaySlot, [&](CTimeShiftPlay& play) -> uint32_t {
            if (!file) return TVAPI_ERR_NULL_POINTER;
            if (play.m_bBuilt) return TVAPI_ERR_INIT_FAILED;
            if (!play.JoinInitialize(kBuildJoinMs)) {
                // Past its own bounds: it is told to end, and the player stays until it has.
                play.CancelInitialize();
                if (!play.JoinInitialize(kCancelJoinMs)) return TVAPI_ERR_INIT_FAILED;
            }
            uint32_t rc = play.InitializeResult();
            if (rc == TVAPI_OK) rc = play.BuildGraph(file, window);
            if (rc != TVAPI_OK) Remove(handle, play);
            return rc;
        });
    });
}

extern "C" uint32_t CancelInitialize(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&] {
        return WithModeObject(handle, kTimeShiftPlaySlot, [&](CTimeShiftPlay& play) -> uint32_t {
            play.CancelInitialize();
            if (play.JoinInitialize(kCancelJoinMs) && play.InitializeResult() != TVAPI_OK)
                Remove(handle, play);
            return TVAPI_OK;
        });
    });
}

extern "C" uint32_t GetInitializeError(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&] {
        return WithModeObject(handle, kTimeShiftPlaySlot,
                              [](CTimeShiftPlay& play) { return play.InitializeResult(); });
    });
}

}  // namespace tvapi
