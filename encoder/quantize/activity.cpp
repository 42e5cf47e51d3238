#include "quantize/activity.h"

#include <cstddef>
#include <cstring>

#include "block/blockKernels.h"

namespace quenmark {

const uint32_t intraActivityThresholds[50] = {
    16,     20,     26,     33,     41,     52,     66,     84,     107,     135,     171,     217,    275,
    349,    442,    560,    710,    900,    1141,   1446,   1833,   2324,    2946,    3734,    4733,   6000,
    7605,   9641,   12220,  15490,  19635,  24889,  31548,  39990,  50690,   64254,   81446,   103240, 130864,
    165881, 210267, 266530, 337847, 428247, 542837, 688088, 872205, 1105588, 1401419, 1776408,
};

const uint32_t interActivityThresholds[50] = {
    16,   18,   20,   23,   27,   31,   35,   39,   45,   51,   58,   67,   75,   85,   97,   111,  126,
    143,  163,  186,  211,  240,  273,  311,  354,  403,  458,  521,  593,  675,  768,  874,  995,  1132,
    1288, 1466, 1668, 1898, 2159, 2457, 2796, 3182, 3620, 4120, 4688, 5334, 6070, 6907, 7859, 8943,
};

namespace {

// The largest n >= 1 with v >= table[n], else 0: as the tables rise, the number of thresholds
// from table[1] on that v reaches. Counted over all of them, a fixed run of compares the
// compiler turns into vector code, where a search would wait on one load after another.
uint8_t classOf(const uint32_t (&table)[50], uint32_t v) {
    uint32_t count = v >= table[1];
    for (int n = 2; n < 50; ++n)
        count += v >= table[n] ? 1u : 0u;
    return static_cast<uint8_t>(count);
}

}  // namespace

uint8_t quantizeIntraActivity(uint32_t v) {
    return classOf(intraActivityThresholds, v);
}
uint8_t quantizeInterActivity(uint32_t v) {
    return classOf(interActivityThresholds, v);
}

void intraActivityProgressive(const uint8_t* luma, int stride, int mbWidth, int mbHeight, uint8_t* classes) {
    const BlockKernels& k = blockKernels();
    for (int y = 0; y < mbHeight; ++y)
        for (int x = 0; x < mbWidth; ++x)
            *classes++ = quantizeIntraActivity(
                k.varFrame16x16(luma + static_cast<ptrdiff_t>(16 * y) * stride + 16 * x, stride));
}

void interActivityProgressive(const uint8_t* entries, int macroblocks, uint8_t* classes) {
    for (int i = 0; i < macroblocks; ++i) {
        int32_t error;
        std::memcpy(&error, entries + 8 * static_cast<size_t>(i) + 4, sizeof error);
        // A negative error cannot come from a SAD; it is treated as the smallest class.
        classes[i] = quantizeInterActivity(error < 0 ? 0u : static_cast<uint32_t>(error));
    }
}

void activity(const uint8_t* luma, int lumaStride, int mbWidth, int mbHeight, const uint8_t* const fields[3],
              uint8_t* info, int infoStride) {
    intraActivityProgressive(luma, lumaStride, mbWidth, mbHeight, info);
    int row = 1;
    for (int f = 0; f < 3; ++f)
        if (fields[f])
            interActivityProgressive(fields[f], mbWidth * mbHeight,
                                     info + static_cast<ptrdiff_t>(row++) * infoStride);
}

}  // namespace quenmark
