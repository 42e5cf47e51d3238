#pragma once
// The stored label colour: "TelopChColor", a REG_DWORD under HKEY_LOCAL_MACHINE
// "SOFTWARE\Vantrelle\Pellix\Common" (the main program writes the same key as "Software\...": key
// names are compared without case). The filter reads it once, when it is made.

#include <cstdint>
#include <optional>

namespace scrivlet {

inline constexpr char kCommonKey[] = "SOFTWARE\\Vantrelle\\Pellix\\Common";
inline constexpr char kTelopChColorValue[] = "TelopChColor";

// Empty when the key or the value is missing or the value is not a REG_DWORD.
std::optional<uint32_t> readTelopChColor();

}  // namespace scrivlet
