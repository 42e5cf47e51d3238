#pragma once
// Millisecond tick counter (u32, wraps after about 49.7 days like the system tick it replaces)
// and sleeping. Tests can install a fake tick source.

#include <cstdint>
#include <functional>

namespace platform {

uint32_t tickCount();
void sleepMs(uint32_t milliseconds);

// Installs a tick source for tests; an empty function restores the real clock.
void setTickSource(std::function<uint32_t()> source);

}  // namespace platform
