/*
 * Carries a small word through a picture: EncodeBand packs it with check bits, StampBand paints
 * the 32 bits as flat blocks, and ReadBand measures the blocks and hands the bits to DecodeBand.
 * Writer and reader share no state; both derive the block positions from the picture size through
 * BandGeometryFor, so its numbers must change for both at once. The fits check comes before any
 * pixel is touched on either side.
 */
#include "Band.h"

#include <cstring>

namespace devices {
namespace {

// 2 input bits, 7 channel bits and 16 frame bits; the 7 check bits above them fill the 32-bit
// word.
constexpr int kDataBits = 25;

// CRC-7 (x^7 + x^3 + 1) over the 25 data bits, most significant first. It starts from all ones so
// that neither a black nor a white picture reads as a word.
uint32_t crc7(uint32_t data) {
    uint32_t crc = 0x7F;
    for (int i = kDataBits - 1; i >= 0; --i) {
        // The next data bit is combined with the bit about to be shifted out. When the result is
        // 1, the polynomial's low part (x^3 + 1 = 0x09) is folded in.
        const uint32_t bit = ((data >> i) & 1) ^ ((crc >> 6) & 1);
        crc = (crc << 1) & 0x7F;
        if (bit) crc ^= 0x09;
    }
    return crc;
}

constexpr uint8_t kLumaLow = 16, kLumaHigh = 235;

// Rows are clipped to the picture, but the memset layouts write the full width w. The block must
// therefore lie inside the picture's width, which StampBand ensures through fits.
void fillBlock(uint8_t* picture, const PictureFormat& f, int32_t x0, int32_t y0, int32_t w, int32_t h,
               bool one) {
    for (int32_t y = y0; y < y0 + h && y < f.height; ++y) {
        uint8_t* line = picture + f.Line(y) * f.stride;
        switch (f.layout) {
            case PixelLayout::YUY2:
                for (int32_t x = x0; x < x0 + w && x < f.width; ++x) {
                    uint8_t* p = line + static_cast<size_t>(x) * 2;
                    p[0] = one ? kLumaHigh : kLumaLow;
                    p[1] = 128;
                }
                break;
            case PixelLayout::BGR24:
                std::memset(line + static_cast<size_t>(x0) * 3, one ? 255 : 0, static_cast<size_t>(w) * 3);
                break;
            case PixelLayout::Luma8:
                std::memset(line + x0, one ? kLumaHigh : kLumaLow, static_cast<size_t>(w));
                break;
        }
    }
}

int lumaAt(const uint8_t* line, const PictureFormat& f, int32_t x) {
    switch (f.layout) {
        case PixelLayout::YUY2:
            return line[static_cast<size_t>(x) * 2];
        case PixelLayout::BGR24: {
            const uint8_t* p = line + static_cast<size_t>(x) * 3;
            // The weights add up to 256, so the shift by 8 maps white to 255 and black to 0, well
            // outside ReadBand's two thresholds.
            return (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8;
        }
        case PixelLayout::Luma8:
            return line[x];
    }
    return 0;
}

}  // namespace

BandGeometry BandGeometryFor(int32_t width, int32_t height) {
    BandGeometry g;
    const bool wide = width >= 640, full = height >= 480;
    g.blockWidth = kBandCell;
    g.perRow = wide ? 32 : 16;
    g.rows = kBandBits / g.perRow;
    g.blockHeight = wide ? (full ? 96 : 48) : (full ? 64 : 32);
    g.left = kBandCell;
    g.top = full ? 128 : 64;
    return g;
}

bool fits(const BandGeometry& g, const PictureFormat& f) {
    return g.left + g.perRow * g.blockWidth <= f.width && g.top + g.rows * g.blockHeight <= f.height;
}

uint32_t EncodeBand(const BandWord& word) {
    // The masks keep a large field from spilling into its neighbour, so channel 130 is carried as
    // 2. Input 1, channel 5 and frame 65537 give data 0x850001.
    const uint32_t data = (static_cast<uint32_t>(word.input) & 0x3) << 23 |
                          (static_cast<uint32_t>(word.channel) & 0x7F) << 16 | (word.frame & 0xFFFF);
    return crc7(data) << kDataBits | data;
}

bool DecodeBand(uint32_t bits, BandWord* word) {
    const uint32_t data = bits & ((1u << kDataBits) - 1);
    // Checked before any field is stored, so a failed decode leaves the caller's word as it was.
    if (crc7(data) != bits >> kDataBits) return false;
    word->input = static_cast<int32_t>((data >> 23) & 0x3);
    word->channel = static_cast<int32_t>((data >> 16) & 0x7F);
    word->frame = data & 0xFFFF;
    return true;
}

void StampBand(uint8_t* picture, const PictureFormat& f, uint32_t bits) {
    const BandGeometry g = BandGeometryFor(f.width, f.height);
    if (!fits(g, f)) return;  // too small to carry it
    for (int i = 0; i < kBandBits; ++i) {
        const int32_t x = g.left + (i % g.perRow) * g.blockWidth;
        const int32_t y = g.top + (i / g.perRow) * g.blockHeight;
        // Bit 31 goes into the first block; ReadBand shifts bits in from the right in the same
        // order.
        fillBlock(picture, f, x, y, g.blockWidth, g.blockHeight, (bits >> (31 - i)) & 1);
    }
}

bool ReadBand(const uint8_t* picture, size_t size, const PictureFormat& f, BandWord* word) {
    if (!picture || !word || size < f.FrameBytes()) return false;
    const BandGeometry g = BandGeometryFor(f.width, f.height);
    if (!fits(g, f)) return false;
    uint32_t bits = 0;
    for (int i = 0; i < kBandBits; ++i) {
        const int32_t x0 = g.left + (i % g.perRow) * g.blockWidth;
        const int32_t y0 = g.top + (i / g.perRow) * g.blockHeight;
        // Each macroblock of the block votes by its middle 8x8 (coding blurs the edges); one that is
        // neither level abstains. The majority of the votes decides; half of them must be cast.
        int ones = 0, zeros = 0, cells = 0;
        for (int32_t cy = y0; cy < y0 + g.blockHeight; cy += kBandCell)
            for (int32_t cx = x0; cx < x0 + g.blockWidth; cx += kBandCell) {
                ++cells;
                long sum = 0;
                // Rows and columns 4 to 11 of the 16x16 cell, 64 samples in all, hence the
                // division below.
                for (int32_t y = cy + 4; y < cy + 12; ++y) {
                    const uint8_t* line = picture + f.Line(y) * f.stride;
                    for (int32_t x = cx + 4; x < cx + 12; ++x)
                        sum += lumaAt(line, f, x);
                }
                const long mean = sum / 64;
                if (mean >= 165) ++ones;
                if (mean <= 85) ++zeros;
            }
        // A 96-line block has 6 cells: two ones against one zero give a 1, but two votes are too
        // few and three against three is a tie. A single unclear block rejects the whole picture.
        if (2 * (ones + zeros) < cells || ones == zeros) return false;
        bits = bits << 1 | (ones > zeros ? 1u : 0u);
    }
    return DecodeBand(bits, word);
}

}  // namespace devices
