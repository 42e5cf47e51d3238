/*
 * Moves names between the registry key kLayerKey and fixed-size slots: ReadDeviceNames fills a
 * handle's slots and frequency from it, and WriteAudioDevice stores a sound device's three names
 * there.
 */
#include "DefaultNames.h"
#include "DeviceNames.h"

#include <cstring>

#include "RegistryString.h"
#include "registry/Registry.h"

namespace gantrel {

using namespace platform;
using namespace tvapi;


void ReadDeviceNames(tag_TVAPI_HANDLE* handle) {
    for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot) {
        char* name = handle->szNames[slot];
        // The default goes in first because ReadRegistryString leaves the buffer alone when it
        // fails.
        std::strcpy(name, kDefaultNames[slot]);
        ReadRegistryString(kLayerKey, kNameSlotValues[slot], name, NAME_SLOT_SIZE);
    }
    handle->nIMFrequency = DEFAULT_IM_FREQUENCY;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kLayerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    // Read into a local, so a value of another type or size leaves the default in place.
    uint32_t value = 0;
    DWORD type = 0, size = sizeof value;
    if (RegQueryValueEx(key, "IMFrequency", &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
        handle->nIMFrequency = static_cast<int32_t>(value);
    RegCloseKey(key);
}

bool WriteAudioDevice(const tag_AUDIODEV_PARAM& device) {
    const struct {
        const char* value;
        const char* name;
    } writes[] = {{"AudioCapture", device.szMixerName},
                  {"AudioCapture In", device.szVideoLine},
                  {"AudioCapture LineIn", device.szLineLine}};
    // All three lengths are checked before the key is opened, so a refused name leaves no partial
    // write. A name of NAME_SLOT_SIZE characters is already too long, as the NUL needs a place.
    for (const auto& w : writes)
        if (strnlen(w.name, AUDIODEV_NAME_SIZE) >= NAME_SLOT_SIZE) return false;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kLayerKey, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, &key,
                       nullptr) != ERROR_SUCCESS)
        return true;  // the writes' failures are not reported
    // Without the terminating NUL, as the readers expect.
    for (const auto& w : writes)
        RegSetValueEx(key, w.value, REG_SZ, reinterpret_cast<const BYTE*>(w.name),
                      static_cast<DWORD>(std::strlen(w.name)));
    RegCloseKey(key);
    return true;
}

}  // namespace gantrel
