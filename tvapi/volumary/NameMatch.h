#pragma once
// How the mixer library compares names: the first `length` bytes, ASCII letters without case, a
// name that ends earlier matching only a given string that ends at the same place (as strnicmp).
// The second byte of a Shift-JIS character is never taken for a letter.

#include <cstddef>
#include <cstdint>

namespace volumary {

// `name` is read at most `nameSize` bytes (a fixed field that may lack its NUL).
bool NameBeginsWith(const char* name, size_t nameSize, const char* prefix, uint32_t length);

}  // namespace volumary
