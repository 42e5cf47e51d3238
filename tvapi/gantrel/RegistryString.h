#pragma once
// A REG_SZ value read into a fixed buffer: stored with or without its NUL, it is taken only when it
// fits with its terminator, and the buffer always ends up terminated.

#include <cstddef>

#include "registry/Registry.h"

namespace gantrel {

// True when `name` under `key` of HKEY_LOCAL_MACHINE was read into `buffer`; else `buffer` is as it was.
bool ReadRegistryString(const char* key, const char* name, char* buffer, size_t size);

}  // namespace gantrel
