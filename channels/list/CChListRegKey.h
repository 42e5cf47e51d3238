#pragma once
// The list reader's registry key: a path below a root (0 HKEY_CURRENT_USER, 1 HKEY_LOCAL_MACHINE),
// opened for reading, queried and closed again by each read.

#include <cstdint>

namespace dialbook {

class CChListRegKey {
  public:
    // False, and every read failing, when the path does not fit the 128-byte field or the root is
    // neither 0 nor 1.
    bool SetKey(const char* path, int root);

    // The value's first 4 bytes.
    bool ReadDword(const char* name, uint32_t* value);

    // The value's text up to its first NUL, cut to size - 1 bytes on a character boundary (never
    // half of a two-byte Shift-JIS character) and NUL-terminated.
    bool ReadString(const char* name, char* buffer, uint32_t size);

  private:
    char m_path[128] = {};
    int m_root = 0;
    bool m_valid = false;
};

}  // namespace dialbook
