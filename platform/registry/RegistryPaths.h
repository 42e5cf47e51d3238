#pragma once
// Where each root's database lives.
//   HKEY_CURRENT_USER:  $PELLIX_USER_DIR, else $XDG_CONFIG_HOME/pellix, else ~/.config/pellix
//   HKEY_LOCAL_MACHINE: $PELLIX_MACHINE_DIR, else /var/lib/pellix when it exists and the user may
//                       write it (the shared store an administrator set up), else the single-user
//                       store $XDG_DATA_HOME/pellix (~/.local/share/pellix), said once on stderr.
// The file in the folder is "user.db" or "machine.db".

#include <string>

namespace platform::registry {

enum class Root { CurrentUser, LocalMachine };

const char* rootName(Root root);

// The database file of `root`, read from the environment at each call (tests move the stores).
std::string storeFile(Root root);

}  // namespace platform::registry
