/*
 * Turns a top-down BGR pixel buffer into an uncompressed 24-bit BMP file. The whole 54-byte header
 * is built in memory through the little-endian put helpers, written in one piece, and followed by
 * the rows with the last one first. Non-positive sizes and a buffer too short for them are refused
 * before the file is created.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace encbridge {
namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool WriteBitmap24(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& bgr) {
    if (width <= 0 || height <= 0) return false;
    const size_t row = static_cast<size_t>(width) * 3;
    if (bgr.size() < row * static_cast<size_t>(height)) return false;
    // Rounds up to a multiple of 4: width 5 gives row 15 and stride 16, width 4 gives 12 and stays
    // 12.
    const size_t stride = (row + 3) & ~size_t(3);
    const auto imageSize = static_cast<uint32_t>(stride * static_cast<size_t>(height));
    std::vector<uint8_t> header;
    header.reserve(54);
    // BITMAPFILEHEADER
    put16(header, 0x4D42);  // "BM"
    put32(header, 54 + imageSize);
    put32(header, 0);
    put32(header, 54);
    // BITMAPINFOHEADER: a positive height is bottom-up
    put32(header, 40);
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    put16(header, 1);
    put16(header, 24);
    put32(header, 0);  // BI_RGB
    put32(header, imageSize);
    put32(header, 2835);  // 72 dpi
    put32(header, 2835);
    put32(header, 0);
    put32(header, 0);

    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    if (std::fwrite(header.data(), 1, header.size(), f.get()) != header.size()) return false;
    // Only the first `row` bytes are overwritten per row, so the padding stays zero.
    std::vector<uint8_t> line(stride, 0);
    for (int32_t r = height - 1; r >= 0; --r) {
        std::copy_n(bgr.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(r)), row,
                    line.begin());
        if (std::fwrite(line.data(), 1, stride, f.get()) != stride) return false;
    }
    // Flushing here brings out late write errors, because the result of the closing fclose is
    // dropped.
    return std::fflush(f.get()) == 0;
}

}  // namespace encbridge
