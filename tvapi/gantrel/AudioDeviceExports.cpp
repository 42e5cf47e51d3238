// The sound device exports: the list of recording devices and the one chosen.
#include "DeviceNames.h"
#include "Gantrel.h"
#include "NoThrow.h"
#include "TvapiResults.h"
#include "Volumary.h"

namespace tvapi {

extern "C" uint32_t EnumerateAudioDevices(tag_AUDIODEV_PARAM* list, uint32_t max, uint32_t* found) noexcept {
    return EnumerateAudioDevice(list, max, found);
}

// A name that could never be read back into its slot is refused rather than written and then
// silently replaced by the default.
extern "C" uint32_t RegisterAudioDevice(tag_AUDIODEV_PARAM* device) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&]() -> uint32_t {
        if (!device) return TVAPI_ERR_NULL_POINTER;
        return gantrel::WriteAudioDevice(*device) ? TVAPI_OK : TVAPI_ERR_INVALID_PARAM;
    });
}

}  // namespace tvapi
