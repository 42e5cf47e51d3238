#pragma once
// The store's registry key: a path below a root (0 HKEY_CURRENT_USER, 1 HKEY_LOCAL_MACHINE). Every
// operation opens the key, does its one thing and closes it again. Reads open for reading only, so
// a user who may only read the machine store still sees the reservations; writes open with all
// access, creating the key and any missing parents.

#include <string>

#include "WinTypes.h"

namespace calendrix {

class CEpgRegKey {
  public:
    // False, and every operation failing, when the path is longer than 259 bytes or the root is
    // neither 0 nor 1.
    bool SetKey(const char* path, int root);
    const char* path() const { return m_path; }

    // A REG_DWORD of 4 bytes; any other type or size is no value of this kind.
    bool ReadDword(const char* name, DWORD* value);
    // The DWORD's low 16 bits.
    bool ReadWord(const char* name, WORD* value);
    // A REG_SZ up to its first NUL or its end (writers store none), cut to size - 1 bytes on a
    // character boundary and NUL-terminated. False for size 0.
    bool ReadString(const char* name, char* buffer, DWORD size);
    // The whole REG_SZ text up to its first NUL.
    bool ReadText(const char* name, std::string& text);

    bool WriteDword(const char* name, DWORD value);
    bool WriteWord(const char* name, WORD value);  // as a DWORD
    // The text's bytes without a terminating NUL.
    bool WriteString(const char* name, const char* text);

    // Deletes the subkey with everything below it. True when it is gone afterwards, also when it
    // was never there.
    bool DeleteSubKey(const char* name);

  private:
    bool readValue(const char* name, DWORD wantedType, std::string& data);

    char m_path[260] = {};
    int m_root = 0;
    bool m_valid = false;
};

}  // namespace calendrix
