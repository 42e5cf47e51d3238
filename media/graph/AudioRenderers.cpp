/*
 * Registers each sound device as a factory that makes a new audio renderer element every time the
 * device is created.
 */
#include "AudioRenderers.h"

#include "Devices.h"

namespace media {

void RegisterAudioRenderer(const std::string& friendlyName, const std::string& alsaDevice) {
    // The device string is captured by value because the registered lambda outlives this call.
    RegisterDevice(DeviceCategory::AudioRenderer, friendlyName, [alsaDevice](DeviceInstance* out) {
        GstElement* e = gst_element_factory_make("tvsaudiorenderer", nullptr);
        if (!e) return REGDB_E_CLASSNOTREG;
        if (!alsaDevice.empty()) g_object_set(e, "device", alsaDevice.c_str(), nullptr);
        out->element = e;
        return S_OK;
    });
}

}  // namespace media
