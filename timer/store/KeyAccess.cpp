/*
 * Sets the access of a registry key, then of the keys below it, depth first. The first failure
 * stops the walk, and keys already changed stay changed.
 */
#include "KeyAccess.h"

#include <string>

#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"

namespace calendrix {

using namespace platform;

namespace {

int grantBelow(HKEY parent, const char* subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(parent, subKey, 0, WRITE_DAC | KEY_READ, &key) != ERROR_SUCCESS) return 2;
    RegistrySecurity security;
    security.allowed = {{RegistryTrustee::Everyone, KEY_READ | KEY_WRITE | DELETE}};
    int result = RegSetKeySecurity(key, security) == ERROR_SUCCESS ? 0 : 1;
    for (DWORD index = 0; result == 0; ++index) {
        char name[256];
        DWORD chars = sizeof name;
        const LONG rc = RegEnumKeyEx(key, index, name, &chars);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // A name too long for the buffer is a listing failure as well and gives 3; a failure
        // further down comes up unchanged.
        result = rc == ERROR_SUCCESS ? grantBelow(key, name) : 3;
    }
    RegCloseKey(key);
    return result;
}

}  // namespace

int grantEveryone(const char* path, int root) {
    return grantBelow(root == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path);
}

}  // namespace calendrix
