#pragma once
// Picture coding of the reduced 4x4 coder: prediction of every 8x8 input area, the 4x4
// transform, rate control and the macroblock loop writing 16x16 stream macroblocks, and the
// reconstruction of anchors at input size.

#include <cstdint>

#include "videoEncoder/macroblockDecision.h"
#include "videoEncoder/pictureCoding.h"

namespace quenmark {

// Six 4x4 blocks per macroblock: luma (x, y), (x+4, y), (x, y+4), (x+4, y+4), then Cb and Cr.
inline constexpr uint32_t kCoefficientsPerMacroblock4x4 = 6 * 16;

// The working fields for an input of width x height (one macroblock per 8x8 area). Frees what
// was made and returns false (logged under "initEncodePicture4x4") when a field cannot be had.
[[nodiscard]] bool initEncodePicture4x4(PictureFields& fields, uint32_t width, uint32_t height);

// Mode decision and prediction over 8x8 areas (pictures of the input size, multiples of 8).
// Vectors are those of the input picture; the records get twice them, as the stream codes them.
bool mcUnidir4x4(const MacroblockPictures& pictures, const MotionVectorField* field,
                 MacroblockKind direction);
// The bidirectional candidate is built from the forward and backward fields.
bool mcBidir4x4(const MacroblockPictures& pictures, const MotionVectorField* forward,
                const MotionVectorField* backward);

int encodePicture4x4(CodingContext& ctx, const PictureInput& in);
int put_I_picture4x4(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow);
int put_P_picture4x4(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow);
int put_B_picture4x4(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow);
int prepare_I_pictureHeader4x4(CodingContext& ctx, const YuvPicture& picture);
int prepare_P_pictureHeader4x4(CodingContext& ctx, const YuvPicture& picture);
int prepare_B_pictureHeader4x4(CodingContext& ctx, const YuvPicture& picture);

// Moves between an input-size picture and its coefficient picture (sample values).
void copyCodingPicture4x4_byte2short(const YuvPicture& picture, int16_t* coefficients);
void copyCodingPicture4x4_short2byte(const int16_t* coefficients, YuvPicture& picture);
void addCodingPicture4x4_short2byte(const int16_t* coefficients, YuvPicture& picture);

}  // namespace quenmark
