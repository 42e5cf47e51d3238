/*
 * Reads single values from the registry key chosen by SetKey. Each read opens the key, fetches the
 * whole value into a string and closes the key again, so no handle is held between calls;
 * ReadDword and ReadString then take their part of the bytes.
 */
#include "CChListRegKey.h"

#include <cstring>
#include <string>
#include <string_view>

#include "registry/Registry.h"
#include "text/Cp932.h"

namespace dialbook {

using namespace platform;

bool CChListRegKey::SetKey(const char* path, int root) {
    // A null path gets a length that fails the test below; 127 characters are the most that fit
    // with the NUL.
    const size_t length = path ? std::strlen(path) : sizeof m_path;
    m_valid = length < sizeof m_path && (root == 0 || root == 1);
    m_root = root;
    if (m_valid)
        std::memcpy(m_path, path, length + 1);
    else
        m_path[0] = '\0';
    return m_valid;
}

namespace {

// Opens the key, reads the whole value and closes the key.
bool readValue(const char* path, int root, const char* name, std::string& data) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    LONG rc = RegQueryValueEx(key, name, nullptr, nullptr, &size);
    while (rc == ERROR_SUCCESS) {
        data.resize(size);
        rc = RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_MORE_DATA)
            rc = ERROR_SUCCESS;  // grew meanwhile: read again
        else
            break;
    }
    data.resize(rc == ERROR_SUCCESS ? size : 0);
    // RegCloseKey stands first so that the key is closed even when the query failed.
    return RegCloseKey(key) == ERROR_SUCCESS && rc == ERROR_SUCCESS;
}

}  // namespace

bool CChListRegKey::ReadDword(const char* name, uint32_t* value) {
    std::string data;
    if (!m_valid || !value || !readValue(m_path, m_root, name, data)) return false;
    uint32_t read = 0;
    // Bytes that a shorter value lacks stay 0, so an empty value reads as 0 and still succeeds.
    std::memcpy(&read, data.data(), data.size() < 4 ? data.size() : 4);
    *value = read;
    return true;
}

bool CChListRegKey::ReadString(const char* name, char* buffer, uint32_t size) {
    std::string data;
    if (!m_valid || !buffer || size == 0 || !readValue(m_path, m_root, name, data)) return false;
    const std::string_view text(data.data(), std::strlen(data.c_str()));  // up to the first NUL
    // With size 32, sixteen two-byte characters are cut to fifteen (30 bytes), as the 31st byte
    // would be half a character.
    cp932CopyCut(buffer, size, text);
    return true;
}

}  // namespace dialbook
