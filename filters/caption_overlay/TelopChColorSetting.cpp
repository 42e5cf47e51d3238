/*
 * Reads one registry value with query rights only, closing the key before judging the result so
 * that no return path leaks it.
 */
#include "TelopChColorSetting.h"

#include "registry/Registry.h"

namespace scrivlet {

std::optional<uint32_t> readTelopChColor() {
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kCommonKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    // size goes in as the capacity, 4, and comes back as the stored length.
    DWORD type = REG_NONE, value = 0, size = sizeof value;
    const LONG rc = RegQueryValueEx(key, kTelopChColorValue, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
    return value;
}

}  // namespace scrivlet
