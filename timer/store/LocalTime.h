#pragma once
// The local wall-clock time of the change stamp. Tests put a clock of their own in its place.

#include <ctime>
#include <functional>

namespace calendrix {

std::tm localNow();

using LocalTimeSource = std::function<std::tm()>;
// Replaces where localNow asks (an empty one puts the system's local time back); returns the
// previous source.
LocalTimeSource setLocalTimeSource(LocalTimeSource source);

}  // namespace calendrix
