#pragma once
// The security of a registry key: a small descriptor of the key's owner and the access it allows,
// entries for Everyone, Users or the key's owner with Windows' access masks.
//
// The descriptor is recorded and reported, not enforced key by key: what a user may do is what the
// store's file lets them do (docs/registry.md says why).

#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"

namespace platform {

// Who an entry allows; the identifiers are the Windows ones, in their text form.
enum class RegistryTrustee {
    Everyone,  // "S-1-1-0"
    Users,     // "S-1-5-32-545"
    Owner,     // "S-1-3-4": whoever owns the key
};

struct RegistryAccess {
    RegistryTrustee trustee = RegistryTrustee::Owner;
    REGSAM mask = 0;  // a non-empty part of KEY_ALL_ACCESS
    bool operator==(const RegistryAccess&) const = default;
};

struct RegistrySecurity {
    uint32_t owner = 0;                   // the uid that created the key
    std::vector<RegistryAccess> allowed;  // in the order they were set
    bool defaulted = false;               // never set: the owner with KEY_ALL_ACCESS
};

const char* registryTrusteeId(RegistryTrustee trustee);

// The entries as "S-1-1-0:0x20019,S-1-3-4:0xf003f" (empty: none), and back. The reader takes the
// three identifiers and masks in 0x hex or decimal; `error` says what is wrong.
std::string formatRegistryAccess(const std::vector<RegistryAccess>& allowed);
bool parseRegistryAccess(std::string_view text, std::vector<RegistryAccess>& allowed, std::string& error);

// Replaces the key's allowed entries (`owner` and `defaulted` are not written: the owner stays
// the key's creator). Needs a handle opened with WRITE_DAC and a store the user may write
// (ERROR_ACCESS_DENIED otherwise); ERROR_FILE_NOT_FOUND when the key was deleted;
// ERROR_INVALID_PARAMETER for a mask outside KEY_ALL_ACCESS.
LONG RegSetKeySecurity(HKEY key, const RegistrySecurity& security);

// Reads the key's descriptor; needs READ_CONTROL (KEY_READ holds it).
LONG RegGetKeySecurity(HKEY key, RegistrySecurity& security);

}  // namespace platform
