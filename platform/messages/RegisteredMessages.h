#pragma once
// Registered messages: a name gives a number from 0xC000 to 0xFFFF, the same number for the same
// name (ignoring ASCII case) however often and by whichever library it is registered.

#include <string_view>

#include "messages/WindowTypes.h"

namespace platform {

// 0 for an empty name or when every number is taken.
UINT RegisterWindowMessage(std::string_view name);

}  // namespace platform
