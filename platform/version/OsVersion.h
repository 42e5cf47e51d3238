#pragma once
// The answer to the callers' "which Windows is this" tests. This platform counts as a current
// NT-family system (10.0), so every "NT 5.1 or later" branch is taken; tests can pretend otherwise.

#include <cstdint>
#include <optional>

namespace platform {

struct OsVersion {
    uint32_t major;
    uint32_t minor;
    bool nt;  // the NT family (rather than the 9x family)
};

OsVersion osVersion();

// Installs a version for tests; nullopt restores the real answer.
void setOsVersion(std::optional<OsVersion> version);

}  // namespace platform
