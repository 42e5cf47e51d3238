#pragma once
// The per-macroblock motion searches. They compare luma only, find whole-pixel displacements
// and keep the best candidate by one rule: the smaller error wins; on equal error the shorter
// displacement (dx^2 + dy^2); on equal distance the candidate met first stays.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenmark {

namespace motion {

// The luma planes of the picture being searched and of one reference, same size and stride.
struct SearchPlanes {
    const uint8_t* cur;
    const uint8_t* ref;
    ptrdiff_t stride;
    int width;
    int height;
};

// A whole-pixel displacement and its error.
struct SearchResult {
    int dx = 0;
    int dy = 0;
    uint32_t error = 0;
};

struct Displacement {
    int dx;
    int dy;
};

// Largest vector components the picture coder can code for every picture, in half pixels:
// MPEG-1 +/-63 (f_code 2, within the constrained parameters), MPEG-2 +/-1023 horizontally
// and +/-255 vertically (f_code 7 and 5, within Main Level).
struct VectorRange {
    int horizontal;
    int vertical;
};
VectorRange codableRange(uint32_t mpegStandard);

// A component in half pixels limited to +/-limit.
int clipComponent(int halfPel, int limit);

// Largest star size or full-search range worth honouring: no picture is wider than this,
// and it keeps every candidate position within int.
inline constexpr uint32_t kMaxSearchParameter = 65535;

// Method 0: the co-located block, sub32 error.
SearchResult zeroSearch(const SearchPlanes& p, int x, int y);

// Method 1: every displacement within +/-range that keeps the block in the picture and whose
// vector is codable; rows outer, columns inner; sub32 error.
SearchResult fullSearch(const SearchPlanes& p, int x, int y, uint32_t range, VectorRange codable);

// Method 2: the star pattern of size starSize (its shape chosen by the parity of
// mbColumn + mbRow) around each predictor in order; full 16x16 error. Candidates outside the
// picture are skipped; the (0, 0) predictor with the (0, 0) offset always lies inside.
SearchResult asymPredStarSearch(const SearchPlanes& p, int x, int y, uint32_t starSize, int mbColumn,
                                int mbRow, std::span<const Displacement> predictors);

// Method 3: steps of 4, 2 and 1 pixels within the picture and the codable range; sub64 error.
SearchResult stepsearch(const SearchPlanes& p, int x, int y, VectorRange codable);

// Whole pixels from a stored half-pixel component, rounding down (sign kept).
inline int predictorComponent(int16_t halfPel) {
    return halfPel >> 1;
}

}  // namespace motion

}  // namespace quenmark
