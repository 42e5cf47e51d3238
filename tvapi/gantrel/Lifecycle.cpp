// Creating and freeing the TV API handle: InitializeTVAPI, UnintializeTVAPI.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "DeviceNames.h"
#include "Gantrel.h"
#include "MediaSystem.h"
#include "NoThrow.h"
#include "Startup.h"
#include "TvapiResults.h"
#include "Volumary.h"
#include "clock/Clock.h"

namespace gantrel {
namespace {

using namespace tvapi;

// Line 2's mute state before the handle muted it, given back when the handle is freed.
std::atomic<BOOL> savedLine2Mute{0};

uint32_t length(const char* name) {
    return static_cast<uint32_t>(std::strlen(name));
}

// Opens a line on both sides of the sound card's mixer; on failure nothing stays open.
bool openLine(tag_TVAPI_HANDLE* handle, tag_MixerPARAM* line, int slot) {
    const char* input = handle->szNames[slot];
    const char* card = handle->szNames[SLOT_AUDIOCAPTURE];
    if (InitAudioControl(line, input, length(input), card, length(card)) != TVAPI_OK) return false;
    return InitRecordControl(line, input, length(input)) == TVAPI_OK;  // closes the mixer on failure
}

bool modeAttached(const tag_TVAPI_HANDLE* h) {
    return h->nMode != TVAPI_MODE_IDLE || h->pCapture || h->pSurf || h->pTimeShiftRecord ||
           h->pTimeShiftPlay || h->pFilePlay;
}

}  // namespace
}  // namespace gantrel

namespace tvapi {

using namespace gantrel;

extern "C" tag_TVAPI_HANDLE* InitializeTVAPI() noexcept {
    return NoThrow(static_cast<tag_TVAPI_HANDLE*>(nullptr), []() -> tag_TVAPI_HANDLE* {
        RunStartupLibrary();
        platform::sleepMs(500);                              // the start-up library's work settles first
        auto handle = std::make_unique<tag_TVAPI_HANDLE>();  // every field at its initial value
        ReadDeviceNames(handle.get());
        if (!openLine(handle.get(), &handle->mixerLine1, SLOT_AUDIOCAPTURE_IN)) return nullptr;
        if (!openLine(handle.get(), &handle->mixerLine2, SLOT_AUDIOCAPTURE_LINEIN)) {
            CloseAudioControl(&handle->mixerLine1);
            return nullptr;
        }
        BOOL mute = 0;
        if (MixerGetMute(&handle->mixerLine2, &mute) == TVAPI_OK) savedLine2Mute = mute;
        MixerSetMute(&handle->mixerLine1, 1);
        MixerSetMute(&handle->mixerLine2, 1);
        media::InitializeMedia();
        LoadFrequencyTable(handle.get());
        return handle.release();
    });
}

// The teardown holds csLock, so no other thread is inside the handle while it goes. Line 1 stays
// muted: the card keeps playing into that input.
extern "C" uint32_t UnintializeTVAPI(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&]() -> uint32_t {
        if (!handle) return TVAPI_ERR_INVALID_HANDLE;
        {
            std::lock_guard lock(handle->csLock);
            // A mode's running graph would be left on freed memory: the host closes the mode first.
            if (modeAttached(handle)) return TVAPI_ERR_INVALID_STATE;
            MixerSetMute(&handle->mixerLine1, 1);
            MixerSetMute(&handle->mixerLine2, savedLine2Mute.load());
            SaveFrequencyTable(handle);
            CloseAudioControl(&handle->mixerLine1);
            CloseAudioControl(&handle->mixerLine2);
        }
        delete handle;
        return TVAPI_OK;
    });
}

}  // namespace tvapi
