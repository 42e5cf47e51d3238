#pragma once
// How the driver gives up: the message on standard error, exit status 2.

#include <string>

namespace encodeDriver {

[[noreturn]] void fail(const std::string& message);

}  // namespace encodeDriver
