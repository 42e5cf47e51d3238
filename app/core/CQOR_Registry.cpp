/*
 * Works on the values of one registry key whose path sits in a fixed 260-byte field. SetKeyPath
 * fills the field and records whether the path fitted, and the other calls test that flag before
 * they touch the registry. Each value method wraps its single API call in a lambda and hands it to
 * withKey, which opens the key, runs the lambda and closes the key, so no handle outlives a call.
 * CreateKey does its own open and close, because withKey needs a key that exists already.
 */
#include "CQOR_Registry.h"

#include <cstring>

#include "registry/Registry.h"

namespace vornhall {
namespace {

using namespace platform;

bool rootKey(int root, HKEY& key) {
    if (root == 1)
        key = HKEY_CURRENT_USER;
    else if (root == 2)
        key = HKEY_LOCAL_MACHINE;
    else
        return false;
    return true;
}

// Opens the key, makes the one call and closes the key: TRUE only when all three succeed.
template <typename Call>
BOOL withKey(bool pathFits, const char* path, int root, REGSAM access, Call call) {
    HKEY base = nullptr;
    // Both checks come before the open, so a return here leaves no handle to close.
    if (!pathFits || !rootKey(root, base)) return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyEx(base, path, 0, access, &key) != ERROR_SUCCESS) return FALSE;
    const bool called = call(key);
    // Closes the key before looking at the call's result, so a failed call gives its handle back
    // too.
    const bool closed = RegCloseKey(key) == ERROR_SUCCESS;
    return called && closed ? TRUE : FALSE;
}

}  // namespace

CQOR_Registry::CQOR_Registry() {
    m_keyPath[0] = '\0';
}

// A constructor has no result, so a refused path shows only in later calls, which return FALSE
// through m_pathFits.
CQOR_Registry::CQOR_Registry(const char* keyPath) : CQOR_Registry() {
    SetKeyPath(keyPath);
}

CQOR_Registry::~CQOR_Registry() = default;

BOOL CQOR_Registry::SetKeyPath(const char* keyPath) {
    // A null path is given the length 260 and so fails the test below just as an overlong one
    // does. The longest path accepted has 259 characters, since the NUL takes the last byte.
    const size_t length = keyPath ? std::strlen(keyPath) : sizeof m_keyPath;
    m_pathFits = length < sizeof m_keyPath;
    if (!m_pathFits) {
        m_keyPath[0] = '\0';
        return FALSE;
    }
    std::memcpy(m_keyPath, keyPath, length + 1);
    return TRUE;
}

BOOL CQOR_Registry::CreateKey(int root) {
    HKEY base = nullptr;
    if (!m_pathFits || !rootKey(root, base)) return FALSE;
    HKEY key = nullptr;
    if (RegCreateKeyEx(base, m_keyPath, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    return RegCloseKey(key) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CQOR_Registry::QueryDWord(int root, const char* name, DWORD* value) {
    if (!value) return FALSE;
    return withKey(m_pathFits, m_keyPath, root, KEY_ALL_ACCESS, [&](HKEY key) {
        // Reads into a local first, so *value keeps its old content when the query fails.
        DWORD read = 0, size = sizeof read;
        if (RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS)
            return false;
        *value = read;
        return true;
    });
}

BOOL CQOR_Registry::QueryValue(int root, const char* name, void* buffer, DWORD size) {
    if (!buffer) return FALSE;
    return withKey(m_pathFits, m_keyPath, root, root == 2 ? KEY_READ : KEY_ALL_ACCESS, [&](HKEY key) {
        DWORD type = 0, read = size;
        auto* bytes = static_cast<BYTE*>(buffer);
        if (RegQueryValueEx(key, name, &type, bytes, &read) != ERROR_SUCCESS) return false;
        const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
        // Text "abc" stored as 3 bytes gives read = 3 and ends in 'c': with size 8 the NUL goes to
        // bytes[3], with size 3 the call fails.
        if (!text || (read > 0 && bytes[read - 1] == '\0')) return true;
        // Stored without its NUL (as SetString writes): add one, or fail when there is no room.
        if (read >= size) return false;
        bytes[read] = '\0';
        return true;
    });
}

BOOL CQOR_Registry::SetDWord(int root, const char* name, DWORD value) {
    return withKey(m_pathFits, m_keyPath, root, KEY_ALL_ACCESS, [&](HKEY key) {
        return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
               ERROR_SUCCESS;
    });
}

BOOL CQOR_Registry::SetString(int root, const char* name, const char* text) {
    if (!text) return FALSE;
    return withKey(m_pathFits, m_keyPath, root, KEY_ALL_ACCESS, [&](HKEY key) {
        return RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text))) == ERROR_SUCCESS;
    });
}

BOOL CQOR_Registry::DeleteValue(int root, const char* name) {
    return withKey(m_pathFits, m_keyPath, root, KEY_ALL_ACCESS,
                   [&](HKEY key) { return RegDeleteValue(key, name) == ERROR_SUCCESS; });
}

}  // namespace vornhall
