#pragma once
// Points both registry roots at fresh, empty folders for the life of the object (the environment
// variables that move the stores), and puts them back afterwards.

#include <string>

#include "platform/ScopedEnv.h"

namespace platform {

class TempRegistry {
  public:
    TempRegistry();
    ~TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    // The folder holding both stores' folders ("user" and "machine").
    const std::string& dir() const { return dir_; }
    std::string userDir() const { return dir_ + "/user"; }
    std::string machineDir() const { return dir_ + "/machine"; }

  private:
    static std::string made();

    std::string dir_;
    ScopedEnv user_, machine_;
};

}  // namespace platform
