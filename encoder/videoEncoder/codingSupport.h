#pragma once
// Small pieces the 8x8 picture coder and the reduced 4x4 coder share: field allocation, the walk
// over a picture's blocks in coefficient order, the vbv_delay range and the reconstruction dump.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dataFormat/YuvPicture.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/macroblockDecision.h"
#include "videoEncoder/pictureCoding.h"
#include "videostream/macroblockWriter.h"

namespace quenmark {

namespace coding {

// A zeroed field of `count` elements; false when out of memory.
template <typename T>
bool make(T*& p, size_t count) {
    p = static_cast<T*>(std::calloc(count, sizeof(T)));
    return p != nullptr;
}

inline const int32_t* recordsOf(const VectorRecord* r) {
    return reinterpret_cast<const int32_t*>(r);
}

// Visits the six blocks of every macroblock of a picture in coefficient order: four luma blocks of
// side `Side` (a macroblock covers 2 Side luma lines), then Cb and Cr. visit(offset, pixels, stride)
// gets the block's offset into the coefficient picture and its first pixel.
template <int Side, typename Picture, typename Visit>
void forEachCodingBlock(Picture& p, Visit visit) {
    constexpr size_t kBlock = size_t{Side} * Side;
    const int ls = static_cast<int>(p.lumaWidth);
    const int cs = static_cast<int>(p.chromaWidth);
    size_t at = 0;
    for (uint32_t y = 0; y < p.lumaHeight; y += 2 * Side)
        for (uint32_t x = 0; x < p.lumaWidth; x += 2 * Side, at += 6 * kBlock) {
            auto* l = p.luma() + size_t{y} * ls + x;
            visit(at, l, ls);
            visit(at + kBlock, l + Side, ls);
            visit(at + 2 * kBlock, l + Side * ls, ls);
            visit(at + 3 * kBlock, l + Side * ls + Side, ls);
            const size_t c = size_t{y / 2} * cs + x / 2;
            visit(at + 4 * kBlock, p.u() + c, cs);
            visit(at + 5 * kBlock, p.v() + c, cs);
        }
}

// A predicted macroblock's vectors, as its records hold them.
inline void takeVectors(MacroblockData& d, const PictureFields& f, uint32_t i) {
    d.vector[0][0] = f.forwardRecords[i].horizontal0;
    d.vector[0][1] = f.forwardRecords[i].vertical0;
    d.vector[1][0] = f.backwardRecords[i].horizontal0;
    d.vector[1][1] = f.backwardRecords[i].vertical0;
}

// Whether a predicted macroblock inside a slice may be skipped by the rules of its picture type
// (a P picture's test may turn its type into a zero-vector forward one).
inline bool skipAllowed(MacroblockLayerState& layer, int pictureType, MacroblockData& d) {
    if (pictureType != 2) return skipTestB(layer, d.type, d.vector, true);
    unsigned type = d.type;
    const bool skipped = skipTestP(layer, &type, d.vector[0], true);
    d.type = type;
    return skipped;
}

inline bool vbvDelayInRange(int64_t delay, const char* function) {
    if (delay < 0 || delay > 0xFFFF) {
        printError(function, "vbv_delay_code out of range");
        return false;
    }
    return true;
}

// f_codes a Main Level stream may carry; logged under `function` when they are beyond it.
inline bool mainLevelFCodes(int h, int v, int s, const char* function) {
    if (h <= 8 && v <= 5) return true;
    printError(function,
               "Motion vectors out of range for MainLevel(f_code[%d][0] = %d  f_code[%d][1] = %d)\n", s, h, s,
               v);
    return false;
}

// Appends a reconstructed picture as raw I420 to the debug dump, when there is one.
inline void dumpReconstruction(std::FILE* dump, const YuvPicture& p) {
    if (!dump) return;
    std::fwrite(p.luma(), 1, p.lumaSize, dump);
    std::fwrite(p.u(), 1, p.chromaSize, dump);
    std::fwrite(p.v(), 1, p.chromaSize, dump);
    std::fflush(dump);
}

}  // namespace coding

}  // namespace quenmark
