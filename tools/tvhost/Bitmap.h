#pragma once
// A 24-bit BMP file as the main program writes its stills: the 14-byte file header, the 40-byte
// information header (positive height: bottom-up rows) and the pixel bytes.

#include <cstdint>
#include <string>

namespace tvhost {

// False when the file cannot be written; a file cut short is removed again.
bool WriteBitmap(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels,
                 uint32_t bytes);

}  // namespace tvhost
