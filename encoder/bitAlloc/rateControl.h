#pragma once
// Constant-bit-rate control against the video buffering verifier (VBV). Per picture: predict the
// bits of every picture in the look-ahead window, choose the current picture's target from a
// simulated buffer trajectory, split it over the macroblocks, turn each share into a quantiser
// corrected by the running over- or under-spend, and after the picture update the modelled
// occupancy, stuffing zero bits where the buffer would overflow. Units are bits throughout.
//
// The modelled occupancy F is the buffer fullness just before the next picture is removed.

#include <cstdint>
#include <span>

#include "bitAlloc/bitTables.h"

namespace quenmark {

struct YuvPicture;

// Picture types of the prediction entries (picture_coding_type).
enum VbvPictureType : uint32_t { VBV_PICTURE_I = 1, VBV_PICTURE_P = 2, VBV_PICTURE_B = 3 };

// Results of the rate control, as the coder reports them.
inline constexpr int kRateControlOk = 0;
inline constexpr int kRateControlBufferError = -7;  // the buffer would underflow
inline constexpr int kRateControlStuffingError = 254;

// Coefficients in scan order the quantisers consider when nothing is over-spent.
inline constexpr int kFullCoefficientLimit = 64;

struct VbvPredictionEntry {
    uint32_t pictureType;  // VbvPictureType
    uint32_t minimumBits;
    uint32_t predictedBits;
};

// One picture of the look-ahead window as the prediction reads it: the four rows of its
// macroblock information plane (intra, forward, backward, bidirectional activity class).
// A slot without information (end of input, or a dummy picture, which has no plane) is
// predicted as a dummy B picture.
struct VbvWindowPicture {
    const uint8_t* information = nullptr;  // row r starts at information + r * stride
    uint32_t stride = 0;
    uint32_t macroblocks = 0;
    uint32_t flags = 0;  // PictureFlags: 0x01 I, 0x02 P, 0x04 B
    uint16_t forwardDistance = 0;
    uint16_t backwardDistance = 0;
};

// The window entry of a picture's macroblock information plane (null for an empty slot). A dummy
// picture, whose block has no plane, is an empty slot too.
VbvWindowPicture vbvWindowPictureOf(const YuvPicture* information);

// Per picture type: the deviation carried from the last picture of that type and the gains of
// the quantiser correction (fixed).
struct PictureTypeRate {
    int32_t carriedDeviation = 0;
    int32_t raisingGain = 20;
    int32_t loweringGain = 30;
};

// Where the window's trajectory is tightest. U: the largest scale of the flexible bits (predicted
// minus minimum) that keeps the occupancy above the lower limit everywhere; O: the smallest
// scale that keeps it below the upper limit. Each with the unscaled occupancy and the window
// position where it binds.
struct VbvTrajectory {
    double U = 1.0;
    double occupancyU = 0.0;
    uint32_t positionU = 0;
    double O = 1.0;
    double occupancyO = 0.0;
    uint32_t positionO = 0;
};

// Bits kept back from a picture's budget for the sequence, GOP and picture headers that follow.
constexpr int64_t kBudgetHeaderMargin = 1024;

struct RateControlConfig {
    uint32_t mpegStandard = 2;  // 1 MPEG-1, 2 MPEG-2
    double pictureRate = 29.97;
    uint32_t bitRate = 0;
    uint32_t vbvBufferSize = 0;
    uint32_t vbvLowWaterMark = 0;   // the UPPER limit of the modelled occupancy
    uint32_t vbvHighWaterMark = 0;  // the LOWER limit of the modelled occupancy
    uint32_t vbvStartValue = 0;     // 0: start at the upper limit
    uint32_t macroblocks = 0;       // per picture
};

struct RateControl {
    uint32_t mpegStandard = 2;
    uint32_t bitRate = 0;
    uint32_t vbvSize = 0;
    uint32_t upperLimit = 0;
    uint32_t lowerLimit = 0;
    double occupancy = 0.0;       // F
    double bitsPerPicture = 0.0;  // BPP
    int32_t targetBits = 0;
    int32_t actualBits = 0;
    int32_t vbvDelay = 0;         // 90 kHz units, of the current picture
    PictureTypeRate typeRate[3];  // I, P, B
    BitTables tables;
    VbvTrajectory trajectory;
    uint32_t lastIntraMacroblocks = 0;  // macroblock count of the last I picture seen

    // The picture being written.
    uint32_t pictureType = VBV_PICTURE_I;
    int64_t deviation = 0;       // bits taken minus bits allocated so far, plus the carried part
    int32_t deviationScale = 1;  // s_t of the picture's type
    bool overSpent = false;
    int coefficientLimit = kFullCoefficientLimit;
    // The target could not cover the macroblock floors: every macroblock gets its floor and is
    // coded with the highest quantiser and no AC coefficients.
    bool atFloors = false;
    // The macroblock just given a quantiser is to be coded at the floors (whole picture or budget).
    bool macroblockAtFloors = false;
    // The window passes below the lower limit even with every picture at its minimum.
    bool windowStarved = false;
    // The most the picture may take so that the next occupancy stays at the lower limit
    // (min(F + BPP - lower limit, F) - kBudgetHeaderMargin), what it has taken so far and the
    // floors of the macroblocks not yet given a quantiser. A picture about to pass its budget
    // codes the rest at the floors.
    int64_t pictureBudget = 0;
    int64_t pictureBitsTaken = 0;
    int64_t floorsRemaining = 0;

    // Statistics of the run.
    uint32_t flooredPictures = 0;
    uint32_t flooredMacroblocks = 0;  // coded at the floors to stay within the budget
    uint64_t stuffedBits = 0;
};

// Clears the context and fills the bit tables. The marks follow their numbers: F is kept
// between vbvHighWaterMark (lower) and vbvLowWaterMark (upper).
void initRateControl(RateControl& rc, const RateControlConfig& config);

// Deviation scale s_t of a picture type: BPP / 4 (I), / 8 (P), / 16 (B), truncated.
int32_t deviationScale(const RateControl& rc, uint32_t pictureType);

// Picture type of a window picture by its flags: B for 0x04/0x08/0x10, else P for 0x02, else I.
uint32_t vbvPictureTypeOf(uint32_t flags);

// Prediction of one picture from its information rows. n = macroblocks; the class bytes of row 0
// are read without their top bit.
VbvPredictionEntry predictFrameBitsI(const RateControl& rc, const VbvWindowPicture& picture);
// P pictures and B pictures with one reference: min(I(intra), P(inter)) per macroblock, the
// inter class from the row of the reference direction present.
VbvPredictionEntry predictFrameBitsP(const RateControl& rc, const VbvWindowPicture& picture,
                                     const uint8_t* kinds);
// B pictures with both references: min(I(intra), P(forward), P(backward), B(bidirectional)).
VbvPredictionEntry predictFrameBitsB(const RateControl& rc, const VbvWindowPicture& picture,
                                     const uint8_t* kinds);
// An empty slot: a B picture of trunc(n x 1.75) bits (MPEG-2) or trunc(n x 0.73) (MPEG-1), n the
// macroblock count of the last I picture seen.
VbvPredictionEntry predictFrameBitsDummy(const RateControl& rc);

// Predicts entries[0..window.size()-1]; window[0] is the current picture. currentKinds, when
// given, is the current picture's kind plane after the mode decision: its minimum then uses the
// floors of the actual macroblock kinds, the same floors the allocation uses.
void vbvPrediction(RateControl& rc, std::span<const VbvWindowPicture> window,
                   std::span<VbvPredictionEntry> entries, const uint8_t* currentKinds);

// Chooses the current picture's target (rc.targetBits, a multiple of 8, never negative) and its
// vbv_delay (rc.vbvDelay) from the k predicted entries. Scales the entries' predicted bits in
// place so the window asks for k x BPP. Returns the target.
int32_t pictureBitTargetAlloc(RateControl& rc, std::span<VbvPredictionEntry> entries);

// Splits target bits over the macroblocks by their kind and classes into bits[0..n-1]. When the
// target cannot cover the floors, or the window is starved, every macroblock gets its floor and the
// picture is marked to be coded at the floors. information/stride: the picture's information plane rows.
// Returns 0.
int bitAllocation(RateControl& rc, const uint8_t* kinds, const uint8_t* information, uint32_t stride,
                  uint32_t macroblocks, int32_t target, uint32_t* bits);

// Starts the quantiser control of a picture: the running deviation begins with the type's carried
// deviation plus the bits of the picture header; the coefficient limit is 64. A credit carried from
// an under-spent picture is honoured only as far as the buffer has room beyond the target.
void beginPictureRateControl(RateControl& rc, uint32_t pictureType, uint32_t headerBits);

// The quantiser_scale_code for a macroblock of activity class activityClass with allocation bits,
// from table (BIT_TABLE_*), corrected by the running deviation; may lie outside 1..31 (the picture
// writer clamps). Updates rc.coefficientLimit. Once the bits taken plus the floors still to come
// would pass the picture's budget, the macroblock gets 31 and no AC coefficients.
int getQuantiserScale(RateControl& rc, int table, uint32_t activityClass, uint32_t allocation);

// Adds (bits taken - bits allocated) of a coded macroblock to the running deviation, and the bits
// taken to the picture's count.
void addMacroblockBits(RateControl& rc, uint32_t taken, uint32_t allocated);

// Ends the picture: the running deviation, clamped to +-s_t, is carried to the next picture of
// the type.
void endPictureRateControl(RateControl& rc);

// Sequence and GOP headers take their bits from the modelled occupancy when written.
void vbvTakeHeaderBits(RateControl& rc, uint32_t bits);

// What the update needs of the bit writer.
class VbvBitSink {
  public:
    virtual ~VbvBitSink() = default;
    // Pads to a byte boundary and returns the bits written since the picture header began.
    virtual uint64_t alignedPictureBits() = 0;
    // Appends n zero bits.
    virtual void putZeroBits(uint32_t n) = 0;
};

// After a picture: checks for underflow (logged, result -7), stuffs zero bits when the occupancy
// would rise above the upper limit (254 if it still would), and updates F.
[[nodiscard]] int updateBitrateControl(RateControl& rc, VbvBitSink& sink);
// The same for a dummy picture, logged under its own name.
[[nodiscard]] int updateBitrateControlDummyB(RateControl& rc, VbvBitSink& sink);

// vbv_delay of a dummy picture: trunc((F - 32) x 90000 / bit rate).
int64_t dummyVbvDelay(const RateControl& rc);
// vbv_delay of every picture in fixed-quantiser mode: no buffer model runs and the rate varies,
// which the syntax announces with 0xFFFF.
inline constexpr int32_t kVariableRateVbvDelay = 0xFFFF;

}  // namespace quenmark
