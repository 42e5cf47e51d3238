#pragma once
// The per-user runtime folder where the processes of one user meet: the table of registered
// window messages and one socket per process that owns windows. It is $PELLIX_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/pellix, else /tmp/pellix-<uid>, made with mode 0700 when missing. A folder that
// is a symbolic link, belongs to another user or is open to others is refused (said once on
// standard error), and the process then keeps its windows and registered messages to itself.

#include <string>

namespace platform {

enum class RuntimeFolderCheck { Usable, Unusable, SymbolicLink, NotAFolder, ForeignOwner, OpenToOthers };

// Where the folder is for the environment now (nothing checked).
std::string runtimeFolderPath();
// Makes the folder when it is missing (its parent must exist), then checks it.
RuntimeFolderCheck prepareRuntimeFolder(const std::string& path);
const char* describe(RuntimeFolderCheck check);

// The process's folder, chosen and checked once, at first use; empty when it was refused.
const std::string& runtimeFolder();

}  // namespace platform
