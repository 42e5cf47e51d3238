/*
 * Writes one picture as an uncompressed 24-bit BMP by laying out both headers in byte arrays and
 * sending them out ahead of the pixels. Header fields are stored low byte first by Put16 and
 * Put32, whatever the byte order of the host.
 */
#include "Bitmap.h"

#include <cstdio>
#include <cstring>

#include "BitmapInfo.h"

namespace tvhost {

namespace {

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool WriteBitmap(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels,
                 uint32_t bytes) {
    uint8_t file[14] = {'B', 'M'};
    Put32(file + 2, bytes + 54);
    // The pixels start after 14 + 40 = 54 bytes of headers.
    Put32(file + 10, 54);
    tvapi::BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    // Only the sign is dropped; the rows are written in the order they come. BMP rows fill a
    // multiple of four bytes, as 320 * 3 = 960 does.
    info.biHeight = height < 0 ? -height : height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = bytes;
    uint8_t header[40];
    Put32(header, info.biSize);
    Put32(header + 4, static_cast<uint32_t>(info.biWidth));
    Put32(header + 8, static_cast<uint32_t>(info.biHeight));
    Put16(header + 12, info.biPlanes);
    Put16(header + 14, info.biBitCount);
    Put32(header + 16, 0);  // no compression
    Put32(header + 20, info.biSizeImage);
    std::memset(header + 24, 0, 16);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(file, 1, sizeof file, f) == sizeof file &&
                       std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                       std::fwrite(pixels, 1, bytes, f) == bytes;
    // Buffered bytes may reach the disk only at the close, so its result counts too.
    const bool closed = std::fclose(f) == 0;
    if (whole && closed) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace tvhost
