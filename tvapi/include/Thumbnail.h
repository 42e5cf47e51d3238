#pragma once
// Thumbnails of a finished recording, made the same way by the live and the time-shift recorders:
// the MPEG-2 library writes "<recording without .mpg>_<n>.bmp" next to the file.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "Encbridge.h"
#include "TvapiResults.h"

namespace tvapi {

enum class ThumbnailWait { None, SettleFirst };

// `value` 0 does nothing; type 1 takes a picture every `value` seconds, type 2 `value` pictures
// spread over the recording. SettleFirst waits 2 s for the file to be released before opening it.
inline uint32_t MakeThumbnails(const std::string& file, int32_t value, int32_t type,
                              ThumbnailWait wait = ThumbnailWait::None) {
    if (value == 0) return TVAPI_OK;
    if (wait == ThumbnailWait::SettleFirst) std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    MPEG_InitVideoDecoder();
    if (MPEG_FileOpen(file.c_str()) != 1) return TVAPI_ERR_INIT_FAILED;
    // Whole seconds of the recording, in milliseconds.
    const int32_t total = (MPEG_GetVideoAttrTotalFrame() / 30) * 1000;
    uint32_t result = TVAPI_OK;
    if (type == 1)
        MPEG_Get_Ipicture(file.c_str(), 0, total, value * 1000);
    else if (type == 2)
        MPEG_Get_Ipicture2(file.c_str(), 0, total, value);
    else
        result = TVAPI_ERR_INVALID_PARAM;
    MPEG_FileClose();
    MPEG_FinalizeVideoDecoder();
    return result;
}

}  // namespace tvapi
