#pragma once
// The scalar references of the input row kernels, as templates that every ISA's file uses
// for the ends of rows. Internal linkage: each file gets its own copy, compiled for its ISA
// flags, so that no AVX2 instance can stand in for another file's.

#include <cstdint>

#include "CInputVideo/inputKernels.h"

namespace quenmark {

namespace {
namespace scalarref {

using namespace rgbweights;

// Each result keeps its low 8 bits; arithmetic shifts.
inline uint8_t rgbY(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>(16 + ((220 * (YR * r + YG * g + YB * b)) >> 23));
}
inline uint8_t rgbU(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>(128 + ((225 * (UR * r + UG * g + UB * b)) >> 23));
}
inline uint8_t rgbV(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>(128 + ((225 * (VR * r + VG * g + VB * b)) >> 23));
}

inline uint8_t average(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a + b + 1) >> 1);
}

// Y is the byte at yAt of each pair of bytes, chroma the other one (U in even pairs).
template <int yAt>
void luma(const uint8_t* line, uint8_t* y, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x)
        y[x] = line[2 * x + yAt];
}

template <int yAt>
void lumaAverage(const uint8_t* a, const uint8_t* b, uint8_t* y, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x)
        y[x] = average(a[2 * x + yAt], b[2 * x + yAt]);
}

template <int yAt>
void chroma(const uint8_t* line, uint8_t* u, uint8_t* v, uint32_t width) {
    constexpr int c = 1 - yAt;
    for (uint32_t x = 0; x < width / 2; ++x) {
        u[x] = line[4 * x + c];
        v[x] = line[4 * x + 2 + c];
    }
}

template <int yAt>
void chromaAverage(const uint8_t* a, const uint8_t* b, uint8_t* u, uint8_t* v, uint32_t width) {
    constexpr int c = 1 - yAt;
    for (uint32_t x = 0; x < width / 2; ++x) {
        u[x] = average(a[4 * x + c], b[4 * x + c]);
        v[x] = average(a[4 * x + 2 + c], b[4 * x + 2 + c]);
    }
}

template <int bpp>
void rgbLuma(const uint8_t* row, uint8_t* y, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + bpp * x;
        y[x] = rgbY(p[2], p[1], p[0]);
    }
}

template <int bpp>
void rgbLumaChroma(const uint8_t* row, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + bpp * x;
        y[x] = rgbY(p[2], p[1], p[0]);
        if (x & 1) {
            u[x / 2] = rgbU(p[2], p[1], p[0]);
            v[x / 2] = rgbV(p[2], p[1], p[0]);
        }
    }
}

}  // namespace scalarref
}  // namespace

}  // namespace quenmark
