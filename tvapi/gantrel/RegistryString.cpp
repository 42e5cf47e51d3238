/*
 * Reads a registry value through a temporary buffer, so the caller's buffer changes only once the
 * whole text is known to fit.
 */
#include "RegistryString.h"

#include <cstring>
#include <vector>

namespace gantrel {

using namespace platform;

bool ReadRegistryString(const char* key, const char* name, char* buffer, size_t size) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    std::vector<char> data(size);
    DWORD bytes = static_cast<DWORD>(size);
    const LONG rc = RegQueryValueEx(k, name, nullptr, reinterpret_cast<BYTE*>(data.data()), &bytes);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return false;
    // The stored value may lack a NUL, so the search stops at the bytes read.
    const size_t length = strnlen(data.data(), bytes);
    if (length >= size) return false;  // no room for the terminator
    std::memcpy(buffer, data.data(), length);
    buffer[length] = '\0';
    return true;
}

}  // namespace gantrel
