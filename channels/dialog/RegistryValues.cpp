/*
 * Wraps the registry calls in owned handles and optional values. RegKey holds one open key at a
 * time; the read functions turn failures into nullopt, while the write functions pass back the
 * registry's error code so that a caller can stop at the first failure.
 */
#include "RegistryValues.h"

#include <algorithm>
#include <cstring>

namespace scanwick {

using namespace platform;

LONG RegKey::open(HKEY parent, const char* path) {
    // Lets go of the key held before, so one RegKey can be opened again without leaking a handle.
    if (key_) RegCloseKey(key_), key_ = nullptr;
    return RegOpenKeyEx(parent, path, 0, KEY_READ, &key_);
}

LONG RegKey::create(HKEY parent, const char* path) {
    if (key_) RegCloseKey(key_), key_ = nullptr;
    return RegCreateKeyEx(parent, path, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key_, nullptr);
}

std::optional<std::string> readText(HKEY key, const char* name, size_t maxBytes, DWORD* type) {
    DWORD size = 0;
    LONG rc = RegQueryValueEx(key, name, type, nullptr, &size);
    std::string data;
    while (rc == ERROR_SUCCESS) {
        // Tested on each pass, since a value that grew between the two queries brings a new size.
        if (size > maxBytes) return std::nullopt;
        data.resize(size);
        rc = RegQueryValueEx(key, name, type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_MORE_DATA)
            rc = ERROR_SUCCESS;  // it grew meanwhile: read again
        else
            break;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // Stored text may have no NUL; c_str() supplies one, and the minimum holds the text to what
    // the last read returned.
    data.resize(std::min<size_t>(size, std::strlen(data.c_str())));
    return data;
}

std::optional<std::string> readText(HKEY root, const char* path, const char* name, size_t maxBytes,
                                    DWORD* type) {
    RegKey key;
    if (key.open(root, path) != ERROR_SUCCESS) return std::nullopt;
    return readText(key.get(), name, maxBytes, type);
}

std::optional<uint32_t> readDword(HKEY key, const char* name) {
    // A shorter value leaves the remaining bytes 0; one over 8 bytes fails the query.
    BYTE data[8] = {};
    DWORD size = sizeof data;
    if (RegQueryValueEx(key, name, nullptr, data, &size) != ERROR_SUCCESS) return std::nullopt;
    uint32_t value = 0;
    std::memcpy(&value, data, 4);
    return value;
}

LONG writeDword(HKEY key, const char* name, uint32_t value) {
    return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG writeText(HKEY key, const char* name, std::string_view text) {
    return RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                         static_cast<DWORD>(text.size()));
}

}  // namespace scanwick
