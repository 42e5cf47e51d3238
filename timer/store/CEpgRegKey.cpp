/*
 * Reads, writes and deletes registry values and subkeys below one path. SetKey has to succeed
 * first: it fixes path and root, and the reads, writes and DeleteSubKey return false until it has.
 * Reads pass through readValue, which checks the type and hands back raw bytes; the typed readers
 * then check the size or cut the text. Writes pass through writeValue. No key handle outlives a
 * call.
 */
#include "CEpgRegKey.h"

#include <cstring>
#include <string_view>

#include "registry/Registry.h"
#include "text/Cp932.h"

namespace calendrix {

namespace reg = platform;

namespace {

reg::HKEY rootKey(int root) {
    return root == 0 ? reg::HKEY_CURRENT_USER : reg::HKEY_LOCAL_MACHINE;
}

// The key closed whatever the body does.
struct OpenedKey {
    reg::HKEY key = nullptr;
    ~OpenedKey() {
        if (key) reg::RegCloseKey(key);
    }
};

}  // namespace

bool CEpgRegKey::SetKey(const char* path, int root) {
    // A null path gets the length sizeof m_path, so the test that refuses a path without room for
    // its NUL refuses null too.
    const size_t length = path ? std::strlen(path) : sizeof m_path;
    m_valid = length < sizeof m_path && (root == 0 || root == 1);
    m_root = root;
    if (m_valid)
        std::memcpy(m_path, path, length + 1);
    else
        m_path[0] = '\0';
    return m_valid;
}

bool CEpgRegKey::readValue(const char* name, DWORD wantedType, std::string& data) {
    if (!m_valid) return false;
    OpenedKey opened;
    if (reg::RegOpenKeyEx(rootKey(m_root), m_path, 0, reg::KEY_READ, &opened.key) != reg::ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // Without a buffer the query only tells type and size, which the loop needs for its first
    // resize.
    reg::LONG rc = reg::RegQueryValueEx(opened.key, name, &type, nullptr, &size);
    // Read again while it grows under us (another process writing it).
    while (rc == reg::ERROR_SUCCESS) {
        data.resize(size);
        rc = reg::RegQueryValueEx(opened.key, name, &type, reinterpret_cast<reg::BYTE*>(data.data()), &size);
        if (rc != reg::ERROR_MORE_DATA) break;
        // On ERROR_MORE_DATA size already holds the new length, so resetting rc sends the loop
        // round to resize and read again.
        rc = reg::ERROR_SUCCESS;
    }
    if (rc != reg::ERROR_SUCCESS || type != wantedType) return false;
    // The value may have shrunk between the two queries; size is now what was really read, and the
    // stale tail goes.
    data.resize(size);
    return true;
}

bool CEpgRegKey::ReadDword(const char* name, DWORD* value) {
    std::string data;
    if (!value || !readValue(name, reg::REG_DWORD, data) || data.size() != 4) return false;
    std::memcpy(value, data.data(), 4);
    return true;
}

bool CEpgRegKey::ReadWord(const char* name, WORD* value) {
    DWORD read = 0;
    if (!value || !ReadDword(name, &read)) return false;
    *value = static_cast<WORD>(read & 0xFFFF);
    return true;
}

bool CEpgRegKey::ReadText(const char* name, std::string& text) {
    if (!readValue(name, reg::REG_SZ, text)) return false;
    // c_str() ends in a NUL of its own, so strlen stops even where the stored text has none.
    text.resize(std::strlen(text.c_str()));  // up to the first NUL
    return true;
}

bool CEpgRegKey::ReadString(const char* name, char* buffer, DWORD size) {
    std::string text;
    if (!buffer || size == 0 || !ReadText(name, text)) return false;
    platform::cp932CopyCut(buffer, size, text);
    return true;
}

namespace {

bool writeValue(int root, const char* path, const char* name, DWORD type, const void* data, DWORD size) {
    OpenedKey opened;
    if (reg::RegCreateKeyEx(rootKey(root), path, reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS,
                            &opened.key, nullptr) != reg::ERROR_SUCCESS)
        return false;
    return reg::RegSetValueEx(opened.key, name, type, static_cast<const reg::BYTE*>(data), size) ==
           reg::ERROR_SUCCESS;
}

}  // namespace

bool CEpgRegKey::WriteDword(const char* name, DWORD value) {
    return m_valid && writeValue(m_root, m_path, name, reg::REG_DWORD, &value, sizeof value);
}

bool CEpgRegKey::WriteWord(const char* name, WORD value) {
    return WriteDword(name, value);
}

bool CEpgRegKey::WriteString(const char* name, const char* text) {
    return m_valid && text &&
           writeValue(m_root, m_path, name, reg::REG_SZ, text, static_cast<DWORD>(std::strlen(text)));
}

bool CEpgRegKey::DeleteSubKey(const char* name) {
    // In the Win32 API a null name makes RegDeleteTree empty the opened key itself, which here is
    // the parent of all the subkeys.
    if (!m_valid || !name || !*name) return false;
    OpenedKey opened;
    const reg::LONG open = reg::RegOpenKeyEx(rootKey(m_root), m_path, 0, reg::KEY_ALL_ACCESS, &opened.key);
    if (open == reg::ERROR_FILE_NOT_FOUND) return true;  // no parent, so no subkey either
    if (open != reg::ERROR_SUCCESS) return false;
    const reg::LONG rc = reg::RegDeleteTree(opened.key, name);
    return rc == reg::ERROR_SUCCESS || rc == reg::ERROR_FILE_NOT_FOUND;
}

}  // namespace calendrix
