/*
 * Constant data for Layer II coding: scale factor values, quantisation classes and four
 * bit-allocation tables. The allocation tables are assembled at compile time: short rows map an
 * allocation index to a class, and two builders copy one row into each subband and set the
 * matching field width. A lookup thus goes from subband and allocation index to a class, and from
 * there through kQuantClasses to steps and bits.
 */
#include "audioEncoder/audioTables.h"

namespace quenmark {

// 2 x 2^(-i/3), to double precision.
// clang-format off
const double kScaleFactor[63] = {
    2, 1.5874010519681996, 1.2599210498948732, 1,
    0.79370052598409979, 0.6299605249474366, 0.5, 0.39685026299204984,
    0.3149802624737183, 0.25, 0.19842513149602492, 0.15749013123685915,
    0.125, 0.099212565748012488, 0.078745065618429561, 0.0625,
    0.049606282874006244, 0.03937253280921478, 0.03125, 0.024803141437003122,
    0.01968626640460739, 0.015625, 0.012401570718501561, 0.0098431332023036951,
    0.0078125, 0.006200785359250777, 0.0049215666011518501, 0.00390625,
    0.0031003926796253885, 0.0024607833005759251, 0.001953125, 0.0015501963398126943,
    0.0012303916502879625, 0.0009765625, 0.00077509816990634713, 0.00061519582514398127,
    0.00048828125, 0.00038754908495317356, 0.00030759791257199063, 0.000244140625,
    0.00019377454247658678, 0.00015379895628599532, 0.0001220703125, 9.6887271238293391e-05,
    7.6899478142997658e-05, 6.103515625e-05, 4.8443635619146695e-05, 3.8449739071498829e-05,
    3.0517578125e-05, 2.4221817809573375e-05, 1.9224869535749391e-05, 1.52587890625e-05,
    1.2110908904786687e-05, 9.6124347678746954e-06, 7.62939453125e-06, 6.0554544523933437e-06,
    4.8062173839373477e-06, 3.814697265625e-06, 3.0277272261966719e-06, 2.4031086919686739e-06,
    1.9073486328125e-06, 1.5138636130983359e-06, 1.2015543459843369e-06,
};
// clang-format on

// Classes 0..16: 3, 5, 7, 9, 15, 31, ..., 65535 steps.
const QuantClass kQuantClasses[17] = {
    {3, 5, 1},     {5, 7, 1},     {7, 3, 0},      {9, 10, 1},     {15, 4, 0},     {31, 5, 0},
    {63, 6, 0},    {127, 7, 0},   {255, 8, 0},    {511, 9, 0},    {1023, 10, 0},  {2047, 11, 0},
    {4095, 12, 0}, {8191, 13, 0}, {16383, 14, 0}, {32767, 15, 0}, {65535, 16, 0},
};

namespace {

// The rows of classes that the four tables are made of (allocation index 0 = no bits).
constexpr int8_t N = -1;
// The position in a row is the allocation index and the value is the class: index 2 here gives
// class 2, which is 7 steps at 3 bits per sample. Classes 1 and 3 are passed over.
constexpr int8_t kRowLow[16] = {N, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 3,7,15,...,65535
// The last index jumps from class 13 to class 16, so 16383 and 32767 steps cannot be chosen
// through this row.
constexpr int8_t kRowMid[16] = {N, 0, 1, 2,  3,  4,  5,  6,
                                7, 8, 9, 10, 11, 12, 13, 16};  // 3,5,7,9,15,...,8191,65535
// A 3-bit field reaches only indices 0 to 7; the N entries after them pad the row to the common
// length of 16.
constexpr int8_t kRowHigh[16] = {N, 0, 1, 2, 3, 4, 5, 16, N, N, N, N, N, N, N, N};  // 3,5,7,9,15,31,65535
constexpr int8_t kRowTop[16] = {N, 0, 1, 16, N, N, N, N, N, N, N, N, N, N, N, N};   // 3,5,65535
constexpr int8_t kRowLowRate4[16] = {N, 0, 1,  3,  4,  5,  6,  7,
                                     8, 9, 10, 11, 12, 13, 14, 15};                    // 3,5,9,15,...,32767
constexpr int8_t kRowLowRate3[16] = {N, 0, 1, 3, 4, 5, 6, 7, N, N, N, N, N, N, N, N};  // 3,5,9,15,31,63,127
constexpr int8_t kRowNone[16] = {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N};

constexpr void copyRow(int8_t (&to)[16], const int8_t (&from)[16]) {
    for (int i = 0; i < 16; ++i)
        to[i] = from[i];
}

// sblimit 27 or 30: subbands 0-2 low row (4 bits), 3-10 mid row (4 bits), 11-22 high row
// (3 bits), then the top row (2 bits).
constexpr AllocTable makeHighRateTable(int sblimit, int allocBits) {
    AllocTable t{};
    t.sblimit = sblimit;
    // The total comes from the caller and is not summed from nbal, so a change to the widths below
    // must be matched in the argument.
    t.allocBitsStereo = allocBits;
    for (int sb = 0; sb < kSubbands; ++sb) {
        if (sb < 3) {
            t.nbal[sb] = 4;
            copyRow(t.quantClass[sb], kRowLow);
        } else if (sb < 11) {
            t.nbal[sb] = 4;
            copyRow(t.quantClass[sb], kRowMid);
        } else if (sb < 23) {
            t.nbal[sb] = 3;
            copyRow(t.quantClass[sb], kRowHigh);
        } else if (sb < sblimit) {
            t.nbal[sb] = 2;
            copyRow(t.quantClass[sb], kRowTop);
        } else {
            t.nbal[sb] = 0;
            // The zeroed table would read as class 0, which is 3 steps, so subbands from sblimit
            // up need the -1 entries written out.
            copyRow(t.quantClass[sb], kRowNone);
        }
    }
    return t;
}

// sblimit 8 or 12: subbands 0-1 with 4 bits, the rest with 3 bits.
constexpr AllocTable makeLowRateTable(int sblimit, int allocBits) {
    AllocTable t{};
    t.sblimit = sblimit;
    t.allocBitsStereo = allocBits;
    for (int sb = 0; sb < kSubbands; ++sb) {
        if (sb < 2) {
            t.nbal[sb] = 4;
            copyRow(t.quantClass[sb], kRowLowRate4);
        } else if (sb < sblimit) {
            t.nbal[sb] = 3;
            copyRow(t.quantClass[sb], kRowLowRate3);
        } else {
            t.nbal[sb] = 0;
            copyRow(t.quantClass[sb], kRowNone);
        }
    }
    return t;
}

}  // namespace

// One channel takes 3 x 4 + 8 x 4 + 12 x 3 + 4 x 2 = 88 bits, two take 176.
constinit const AllocTable kAllocTableA = makeHighRateTable(27, 176);
// Three more subbands of 2 bits in two channels: 176 + 12 = 188.
constinit const AllocTable kAllocTableB = makeHighRateTable(30, 188);
// One channel takes 2 x 4 + 6 x 3 = 26 bits, two take 52.
constinit const AllocTable kAllocTableC = makeLowRateTable(8, 52);
// Four more subbands of 3 bits in two channels: 52 + 24 = 76.
constinit const AllocTable kAllocTableD = makeLowRateTable(12, 76);

}  // namespace quenmark
