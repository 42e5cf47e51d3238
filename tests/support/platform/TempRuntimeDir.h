#pragma once
// Points XDG_RUNTIME_DIR, where the per-user named mutexes live, at a folder of the user's alone
// for the life of the object, and puts the variable back afterwards, also when a test stops early.

#include <string>

#include "platform/ScopedEnv.h"

namespace platform {

class TempRuntimeDir {
  public:
    // `dir` is made (mode 0700) when missing.
    explicit TempRuntimeDir(std::string dir);

    const std::string& dir() const { return dir_; }

  private:
    static std::string made(std::string dir);

    std::string dir_;
    ScopedEnv variable_;
};

}  // namespace platform
