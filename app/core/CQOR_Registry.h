#pragma once
// One registry key of the main program, opened afresh and closed again by every call.
// Roots: 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE; any other code fails at once. A call is TRUE
// only when the open, the call and the close all succeed; only CreateKey creates a missing key.

#include "QorTypes.h"

namespace vornhall {

class CQOR_Registry {
  public:
    CQOR_Registry();
    explicit CQOR_Registry(const char* keyPath);
    virtual ~CQOR_Registry();

    // A path of 260 bytes or more does not fit the key field: it is refused (FALSE), and every
    // call fails until a path that fits is set, rather than acting on a cut or an older path.
    BOOL SetKeyPath(const char* keyPath);

    BOOL CreateKey(int root);
    // 4 bytes of the value; the key is opened with full access under both roots.
    BOOL QueryDWord(int root, const char* name, DWORD* value);
    // At most `size` bytes of the value whatever its type (read access under HKEY_LOCAL_MACHINE).
    // Text comes back NUL-terminated also when it was stored without its NUL; a text that leaves
    // no room for the NUL fails like one that does not fit.
    BOOL QueryValue(int root, const char* name, void* buffer, DWORD size);
    BOOL SetDWord(int root, const char* name, DWORD value);
    // REG_SZ of the text's length, without the terminating NUL.
    BOOL SetString(int root, const char* name, const char* text);
    BOOL DeleteValue(int root, const char* name);

  private:
    char m_keyPath[260];
    bool m_pathFits = true;
};

}  // namespace vornhall
