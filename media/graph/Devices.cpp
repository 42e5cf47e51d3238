/*
 * Keeps a process-wide list of device factories and creates devices from it. Registering and
 * unregistering match the exact name, while CreateDevice accepts a prefix, so registration order
 * decides between several matches. One mutex guards the list.
 */
#include "Devices.h"

#include <strings.h>
#include <mutex>

namespace media {
namespace {

struct Entry {
    DeviceCategory category;
    std::string name;
    DeviceFactory factory;
};

// Function-local statics are built on first use, so devices can be registered even during static
// initialization.
std::mutex& devicesMutex() {
    static std::mutex m;
    return m;
}
std::vector<Entry>& devices() {
    static std::vector<Entry> list;
    return list;
}

}  // namespace

void RegisterDevice(DeviceCategory category, const std::string& friendlyName, DeviceFactory factory) {
    std::lock_guard lock(devicesMutex());
    for (auto& e : devices())
        if (e.category == category && e.name == friendlyName) {
            // Replacing in place keeps the device's position, and with it its priority in prefix
            // matches.
            e.factory = std::move(factory);
            return;
        }
    devices().push_back({category, friendlyName, std::move(factory)});
}

bool UnregisterDevice(DeviceCategory category, const std::string& friendlyName) {
    std::lock_guard lock(devicesMutex());
    auto& list = devices();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->category == category && it->name == friendlyName) {
            list.erase(it);
            return true;
        }
    return false;
}

std::vector<std::string> EnumerateDevices(DeviceCategory category) {
    std::lock_guard lock(devicesMutex());
    std::vector<std::string> names;
    for (auto& e : devices())
        if (e.category == category) names.push_back(e.name);
    return names;
}

HRESULT CreateDevice(DeviceCategory category, const std::string& name, std::string* friendlyName,
                     DeviceInstance* out) {
    if (!out) return E_POINTER;
    DeviceFactory factory;
    {
        std::lock_guard lock(devicesMutex());
        for (auto& e : devices())
            if (e.category == category && !name.empty() && e.name.size() >= name.size() &&
                strncasecmp(e.name.c_str(), name.c_str(), name.size()) == 0) {
                // Copied so that it runs after the lock is released; a factory may then use the
                // device list without deadlock.
                factory = e.factory;
                if (friendlyName) *friendlyName = e.name;
                break;
            }
    }
    if (!factory) return VFW_E_NOT_FOUND;
    *out = DeviceInstance{};
    return factory(out);
}

}  // namespace media
