#pragma once
// Pieces of motion-compensated prediction that the 8x8 macroblock decision and the reduced 4x4
// coder share: the picture geometry, vectors read from a vector field, and half-pel fetches of a
// block of either size.

#include <algorithm>
#include <cstdint>

#include "dataFormat/MotionVectorField.h"
#include "dataFormat/YuvPicture.h"

namespace quenmark {

namespace prediction {

struct Vector {
    int dx, dy;  // half-pel units
};

struct Geometry {
    int width, height;  // luma
    int lumaStride, chromaStride;
    uint32_t mbWidth, macroblocks;
};

inline bool samePicture(const YuvPicture* p, const Geometry& g) {
    return p != nullptr && p->lumaOffset != 0 && p->bitsPerSample == 8 && p->lumaWidth == g.width &&
           p->lumaHeight == g.height && p->chromaWidth == g.width / 2 && p->chromaHeight == g.height / 2 &&
           p->uOffset != 0 && p->vOffset != 0;
}

inline bool fieldFits(const MotionVectorField* f, const Geometry& g) {
    return f != nullptr && f->macroblocks == g.macroblocks && f->entriesPerMacroblock >= 1;
}

inline Vector vectorOf(const MotionVectorField* field, uint32_t mb) {
    const MotionVector& v = field->entries()[mb * field->entriesPerMacroblock];
    return Vector{v.x, v.y};
}

// Keeps a fetched size x size luma area, with the extra column and row of a half-pel fetch, inside
// the reference; chroma then stays inside too. The motion searches never leave the picture, so this
// only guards against a field that does.
inline Vector insidePicture(Vector v, int x, int y, int size, const Geometry& g) {
    v.dx = std::clamp(v.dx, -2 * x, 2 * (g.width - size - x));
    v.dy = std::clamp(v.dy, -2 * y, 2 * (g.height - size - y));
    return v;
}

// The four half-pel forms of one block size.
using BlockFetch = void (*)(const uint8_t* plane, uint8_t* block, int stride);
struct HalfPelForms {
    BlockFetch fullPel, halfX, halfY, halfXY;
};

// The block at (x, y) of a plane moved by v, in the form its half-pel position needs.
inline void fetchHalfPel(const HalfPelForms& forms, const uint8_t* plane, int stride, int x, int y, Vector v,
                         uint8_t* block) {
    const uint8_t* at = plane + (y + (v.dy >> 1)) * stride + x + (v.dx >> 1);
    switch ((v.dx & 1) | ((v.dy & 1) << 1)) {
        case 0:
            forms.fullPel(at, block, stride);
            break;
        case 1:
            forms.halfX(at, block, stride);
            break;
        case 2:
            forms.halfY(at, block, stride);
            break;
        default:
            forms.halfXY(at, block, stride);
            break;
    }
}

// The chroma vector is the luma vector halved toward zero, as a decoder derives it; its own
// half-pel position comes from the low bits of the halves.
inline Vector chromaVector(Vector v) {
    return Vector{v.dx / 2, v.dy / 2};
}

}  // namespace prediction

}  // namespace quenmark
