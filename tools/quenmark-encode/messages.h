#pragma once
// How the driver's parts report: input that cannot be read is an InputError (the caller ends
// the run in order and says why); what can be read but looks wrong is a warning.

#include <functional>
#include <stdexcept>
#include <string>

namespace encodeDriver {

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "quenmark-encode: warning: TEXT" on standard error, unless another sink is set.
void warn(const std::string& text);
// For tests and fuzz targets; an empty function restores standard error.
void setWarningSink(std::function<void(const std::string&)> sink);

}  // namespace encodeDriver
