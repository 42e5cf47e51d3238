// Scalar references of the block kernels: plain loops that every SIMD version must equal.

#include <cstring>

#include "block/blockKernelsFill.h"

namespace quenmark {

namespace {

inline uint8_t clip255(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Copies an N x N area at a whole-sample position. The plane is walked by stride, while block is
// packed with N samples per row.
template <int N>
void getFp(const uint8_t* plane, uint8_t* block, int stride) {
    for (int y = 0; y < N; ++y)
        std::memcpy(block + y * N, plane + y * stride, N);
}

// Half-sample position between horizontal neighbours. It reads N + 1 samples per row, and ties
// round up: 10 and 11 give (21 + 1) >> 1 = 11.
template <int N>
void getHpX(const uint8_t* plane, uint8_t* block, int stride) {
    for (int y = 0; y < N; ++y) {
        const uint8_t* s = plane + y * stride;
        for (int x = 0; x < N; ++x)
            block[y * N + x] = static_cast<uint8_t>((s[x] + s[x + 1] + 1) >> 1);
    }
}

// Half-sample position between vertical neighbours, so the row below the N x N area must be
// readable too.
template <int N>
void getHpY(const uint8_t* plane, uint8_t* block, int stride) {
    for (int y = 0; y < N; ++y) {
        const uint8_t* s = plane + y * stride;
        for (int x = 0; x < N; ++x)
            block[y * N + x] = static_cast<uint8_t>((s[x] + s[x + stride] + 1) >> 1);
    }
}

// Centre of four samples, reading N + 1 rows of N + 1 samples. The sum is rounded once: 0, 1, 0, 0
// gives (1 + 2) >> 2 = 0, whereas averaging pairs first and then their results would give 1.
template <int N>
void getHpXY(const uint8_t* plane, uint8_t* block, int stride) {
    for (int y = 0; y < N; ++y) {
        const uint8_t* s = plane + y * stride;
        const uint8_t* t = s + stride;
        for (int x = 0; x < N; ++x)
            block[y * N + x] = static_cast<uint8_t>((s[x] + s[x + 1] + t[x] + t[x + 1] + 2) >> 2);
    }
}

// Stores current minus prediction and returns the sum of squared differences. Both inputs are
// packed N x N blocks, hence the single index and no stride.
template <int N>
uint32_t diffSE(const uint8_t* current, const uint8_t* prediction, int16_t* residual) {
    uint32_t sum = 0;
    for (int i = 0; i < N * N; ++i) {
        const int d = current[i] - prediction[i];
        residual[i] = static_cast<int16_t>(d);
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

// Averages two packed predictions with ties rounded up, keeps the result in average, and measures
// the residual and squared error against that stored value.
template <int N>
uint32_t diffInterpolatedSE(const uint8_t* current, const uint8_t* p1, const uint8_t* p2, uint8_t* average,
                            int16_t* residual) {
    uint32_t sum = 0;
    for (int i = 0; i < N * N; ++i) {
        const int a = (p1[i] + p2[i] + 1) >> 1;
        average[i] = static_cast<uint8_t>(a);
        const int d = current[i] - a;
        residual[i] = static_cast<int16_t>(d);
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

// An N x N area split into its four (N/2) x (N/2) quadrant blocks.
template <int N, typename In>
void splitQuadrants(const In* in, int16_t* coefficients) {
    constexpr int H = N / 2;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // Quadrants are numbered left to right, then top to bottom, and lie one after another.
            // With N = 16, the sample at y = 10, x = 3 belongs to quadrant 2 and lands at 2 * 64 +
            // 2 * 8 + 3 = 147.
            const int quadrant = (y / H) * 2 + x / H;
            coefficients[quadrant * H * H + (y % H) * H + (x % H)] = static_cast<int16_t>(in[y * N + x]);
        }
}

void put16x16Byte2Short(const uint8_t* block, int16_t* coefficients) {
    splitQuadrants<16>(block, coefficients);
}
void put8x8Byte2Short(const uint8_t* block, int16_t* coefficients) {
    splitQuadrants<8>(block, coefficients);
}

// Reorders the residual into quadrants and returns the plain sum of absolute values, not divided
// by the sample count. The residual is read again after the split, so coefficients must not
// overlap it.
template <int N>
uint32_t putMAD(const int16_t* residual, int16_t* coefficients) {
    splitQuadrants<N>(residual, coefficients);
    uint32_t sum = 0;
    // Negation happens in int, so -32768 contributes 32768 instead of overflowing.
    for (int i = 0; i < N * N; ++i)
        sum += static_cast<uint32_t>(residual[i] < 0 ? -residual[i] : residual[i]);
    return sum;
}

template <int N>
void getByte2Short(const uint8_t* plane, int16_t* block, int stride) {
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            block[y * N + x] = plane[y * stride + x];
}

// Here current and prediction both lie in planes sharing one stride, unlike diffSE, which takes
// packed blocks. Differences span -255..255 and need the 16-bit output.
template <int N>
void diffByte2Short(const uint8_t* current, const uint8_t* prediction, int16_t* block, int stride) {
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            block[y * N + x] = static_cast<int16_t>(current[y * stride + x] - prediction[y * stride + x]);
}

// Clears N bytes per row and leaves the rest of the stride untouched.
template <int N>
void zap(uint8_t* plane, int stride) {
    for (int y = 0; y < N; ++y)
        std::memset(plane + y * stride, 0, N);
}

// Inverse of getFp: packed rows go back to a plane with its own stride.
template <int N>
void putByte(const uint8_t* block, uint8_t* plane, int stride) {
    for (int y = 0; y < N; ++y)
        std::memcpy(plane + y * stride, block + y * N, N);
}

// Averages two packed blocks straight into the plane, with the same rounding as
// diffInterpolatedSE.
template <int N>
void interpolate(const uint8_t* p, const uint8_t* q, uint8_t* plane, int stride) {
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            plane[y * stride + x] = static_cast<uint8_t>((p[y * N + x] + q[y * N + x] + 1) >> 1);
}

// Values outside 0..255 are clipped, not wrapped: -3 becomes 0 and 300 becomes 255.
template <int N>
void putShort2Byte(const int16_t* block, uint8_t* plane, int stride) {
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            plane[y * stride + x] = clip255(block[y * N + x]);
}

// Adds a packed residual to the samples already in the plane. The sum is formed in int and clipped
// afterwards, so 250 + 20 ends as 255 and 5 - 9 as 0.
template <int N>
void addShort2Byte(const int16_t* block, uint8_t* plane, int stride) {
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            plane[y * stride + x] = clip255(plane[y * stride + x] + block[y * N + x]);
}

// N * N * variance up to the truncated mean term: sum x^2 - (floor(sum / N))^2.
template <int N>
uint32_t varFrame(const uint8_t* plane, int stride) {
    uint32_t sum = 0, squares = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const uint32_t v = plane[y * stride + x];
            sum += v;
            squares += v * v;
        }
    // Dividing by N, not N * N, gives N times the average, whose square matches the scale of
    // squares. With N = 8 and all samples 10, sum is 640, mean 80, and 6400 - 6400 = 0. If one
    // sample is 11, the truncated mean stays 80 and the result is 6421 - 6400 = 21.
    const uint32_t mean = sum / N;
    return squares - mean * mean;
}

}  // namespace

// Sets each entry that the SSE2 and AVX2 fillers set, plus the copies and clears they leave out.
// It has to run first, or it would overwrite their versions.
void fillBlockKernelsScalar(BlockKernels& t) {
    t.get16x16_fp = getFp<16>;
    t.get16x16_hpX = getHpX<16>;
    t.get16x16_hpY = getHpY<16>;
    t.get16x16_hpXY = getHpXY<16>;
    t.get8x8_fp = getFp<8>;
    t.get8x8_hpX = getHpX<8>;
    t.get8x8_hpY = getHpY<8>;
    t.get8x8_hpXY = getHpXY<8>;
    t.get4x4_fp = getFp<4>;
    t.get4x4_hpX = getHpX<4>;
    t.get4x4_hpY = getHpY<4>;
    t.get4x4_hpXY = getHpXY<4>;
    t.diff16x16_SE = diffSE<16>;
    t.diffInterpolated16x16_SE = diffInterpolatedSE<16>;
    t.diff8x8_SE = diffSE<8>;
    t.diffInterpolated8x8_SE = diffInterpolatedSE<8>;
    t.put16x16_byte2short = put16x16Byte2Short;
    t.put8x8_byte2short = put8x8Byte2Short;
    t.put16x16_MAD = putMAD<16>;
    t.put8x8_MAD = putMAD<8>;
    t.get8x8_byte2short = getByte2Short<8>;
    t.get4x4_byte2short = getByte2Short<4>;
    t.diff8x8_byte2short = diffByte2Short<8>;
    t.diff4x4_byte2short = diffByte2Short<4>;
    t.zap16x16 = zap<16>;
    t.zap8x8 = zap<8>;
    t.zap4x4 = zap<4>;
    t.put16x16_byte = putByte<16>;
    t.put8x8_byte = putByte<8>;
    t.put4x4_byte = putByte<4>;
    t.interpolate8x8 = interpolate<8>;
    t.interpolate4x4 = interpolate<4>;
    t.put8x8_short2byte = putShort2Byte<8>;
    t.put4x4_short2byte = putShort2Byte<4>;
    t.add8x8_short2byte = addShort2Byte<8>;
    t.add4x4_short2byte = addShort2Byte<4>;
    t.varFrame16x16 = varFrame<16>;
    t.varFrame8x8 = varFrame<8>;
}

}  // namespace quenmark
