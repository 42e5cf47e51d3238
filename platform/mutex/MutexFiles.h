#pragma once
// Where a mutex name's lock file lives: "Global\name" in /run/lock/pellix (shared by every user,
// /tmp/pellix-global where /run/lock is missing), any other name in the user's own
// $XDG_RUNTIME_DIR/pellix (/tmp/pellix-UID when it is not set). The name becomes a file name of
// safe characters only, so no name reaches outside the folder; names are compared with their case.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::mutex {

// The lock file of `name`, its folder made when missing. An error number on failure.
int32_t lockFile(std::string_view name, std::string& path, bool& global);

// The folder of the machine-wide names, or of the calling user's own; the one place that decides it.
std::string lockFolder(bool global);

// The file name for a mutex name (without its "Global\" or "Local\" prefix).
std::string fileName(std::string_view name);

}  // namespace platform::mutex
