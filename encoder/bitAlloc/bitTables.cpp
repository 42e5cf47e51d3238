/*
 * Computes the default bit estimates from four end points per picture type, interpolating over
 * activity class and quantiser code.
 */
#include "bitAlloc/bitTables.h"

#include <cmath>

namespace quenmark {

namespace {

struct TableEnds {
    double h0, h49, l0, l49;
};

// hi(0), hi(49), lo(0), lo(49) of the I, P and B tables.
constexpr TableEnds kEnds[3] = {
    {140.0, 2500.0, 70.0, 332.0},
    {25.0, 2500.0, 22.0, 160.0},
    {32.0, 2250.0, 27.0, 160.0},
};

}  // namespace

void loadDefaultBitTables(BitTables& tables) {
    const double ln31 = std::log(31.0);
    for (int type = 0; type < 3; ++type) {
        const TableEnds& e = kEnds[type];
        for (int c = 0; c < kActivityClasses; ++c) {
            const double position = static_cast<double>(c) / 49.0;
            const double hi = e.h0 * std::pow(e.h49 / e.h0, position);
            const double lo = e.l0 * std::pow(e.l49 / e.l0, position);
            const double exponent = (std::log(lo) - std::log(hi)) / ln31;
            for (int q = 1; q <= kQuantiserCodes; ++q) {
                const double value = hi * std::pow(static_cast<double>(q), exponent);
                // Adding 0.5 rounds to nearest; otherwise a result just under 70 would be stored
                // as 69, below the intra floor.
                tables.bits[type][c][q - 1] = static_cast<uint16_t>(std::trunc(value + 0.5));
            }
        }
    }
}

}  // namespace quenmark
