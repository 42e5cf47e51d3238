#pragma once
// Sequence, GOP and picture-level syntax: the values the encoder puts into each field, the
// MPEG-2 profile and level choice, the MPEG-1 constrained parameters test, the GOP time code
// and the f_code choice.

#include <cstddef>
#include <cstdint>

#include "videostream/BitWriter.h"

namespace quenmark {

struct SequenceExtension {
    int profile_and_level_indication = 0x48;
    int progressive_sequence = 1;
    int chroma_format = 1;  // 4:2:0
    int low_delay = 0;
    int frame_rate_extension_n = 0;
    int frame_rate_extension_d = 0;
};

struct SequenceState {
    int mpegStandard = 2;  // 1 MPEG-1, 2 MPEG-2
    unsigned horizontal_size = 0;
    unsigned vertical_size = 0;
    int aspect_ratio_information = 2;
    int frame_rate_code = 4;
    uint32_t bitRate = 0;        // bit/s
    uint32_t vbvBufferSize = 0;  // bits
    int constrained_parameters_flag = 0;
    int load_intra_quantiser_matrix = 0;
    int load_non_intra_quantiser_matrix = 0;
    uint8_t intra_quantiser_matrix[64] = {};       // natural order
    uint8_t non_intra_quantiser_matrix[64] = {};   // natural order
    const SequenceExtension* extension = nullptr;  // MPEG-2 only
    const void* userData = nullptr;                // never set
};

// Picture coding extension (MPEG-2), with the defaults of the encoder's frame pictures.
struct PictureCodingExtension {
    int f_code[2][2] = {{15, 15}, {15, 15}};
    int intra_dc_precision = 0;  // 8 bits
    int picture_structure = 3;   // frame picture
    int top_field_first = 0;
    int frame_pred_frame_dct = 1;
    int concealment_motion_vectors = 0;
    int q_scale_type = 0;
    int intra_vlc_format = 0;
    int alternate_scan = 0;
    int repeat_first_field = 0;
    int chroma_420_type = 1;
    int progressive_frame = 1;
    int composite_display_flag = 0;
};

struct GopState {
    int time_code_hours = 0;
    int time_code_minutes = 0;
    int time_code_seconds = 0;
    int time_code_pictures = 0;
    int closed_gop = 0;
    int broken_link = 0;
    int drop_frame_flag = 0;
};

struct PictureHeaderState {
    int temporal_reference = 0;
    int picture_coding_type = 1;  // 1 I, 2 P, 3 B
    int vbv_delay = 0xFFFF;
    int full_pel_forward_vector = 0;
    int forward_f_code = 7;
    int full_pel_backward_vector = 0;
    int backward_f_code = 7;
    const PictureCodingExtension* extension = nullptr;  // MPEG-2 only
};

// profile_and_level_indication of the first Main Profile level (Low, Main, High 1440, High)
// whose limits the sequence keeps, or -4 when none fits.
int getProfileAndLevel(const SequenceState& sequence);

// constrained_parameters_flag of an MPEG-1 sequence with macroblockCount macroblocks per picture.
int checkMpeg1Constraints(const SequenceState& sequence, int macroblockCount);

// Sets the load flags (intra: selection 2; non-intra: any selection but 0) and copies the given
// matrices (natural order) into the sequence.
void selectQmatrix(SequenceState& sequence, int intraSelection, int nonIntraSelection,
                   const uint8_t intraMatrix[64], const uint8_t nonIntraMatrix[64]);

// Sequence header, and for MPEG-2 the sequence extension. Returns the bits written and, when
// modelledOccupancy is given, takes them from it.
uint32_t putSeqHeader(BitWriterState& writer, const SequenceState& sequence, double* modelledOccupancy);

// GOP header with its time code. Returns the bits written and takes them from modelledOccupancy.
uint32_t putGopHeader(BitWriterState& writer, const GopState& gop, double* modelledOccupancy);

// Advances the time code by one picture at the picture rate of frame_rate_code.
void increaseGopTimeCode(GopState& gop, int frame_rate_code);

// Picture header; for MPEG-2 followed by the picture coding extension. f_codes and full_pel flags
// go into the header only for P and B pictures. Returns the bits written.
uint32_t putPictureHeader(BitWriterState& writer, const PictureHeaderState& picture, int mpegStandard);

// f_code choice over a picture's vector records of one direction. A record is six signed 32-bit
// values, two vectors of (select flag, horizontal, vertical) in half-pel units; the first vector
// is used. No records give f_code 1 (and full_pel 1).
int get_f_code_horizontal(const int32_t* records, size_t count);
int get_f_code_vertical(const int32_t* records, size_t count);
int get_f_code_full_pel(const int32_t* records, size_t count, int* fullPel);

}  // namespace quenmark
