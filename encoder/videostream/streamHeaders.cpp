/*
 * Writes the sequence, group-of-pictures and picture headers and works out values for them: level,
 * constrained-parameters result, matrix flags, time code and f_codes. The put functions align
 * first, count from there and return the bits written; the sequence and GOP ones also subtract
 * them from a buffer occupancy when given one. An MPEG-2 extension follows its header when the
 * standard is 2 and one is attached. The remaining functions touch no writer, so they have to run
 * before the header that carries their result.
 */
#include "videostream/streamHeaders.h"

#include <cmath>
#include <cstring>

#include "videostream/pictureRate.h"
#include "videostream/vlcTables.h"

namespace quenmark {

namespace {

// The fields after indication are upper limits, with vbvSize in bits. samplesPerSecond is a limit
// of its own because the largest size and the highest rate of a row may not go together.
struct LevelLimits {
    int indication;
    unsigned width;
    unsigned height;
    int frameRateCode;
    uint32_t bitRate;
    uint32_t vbvSize;
    double samplesPerSecond;
};

// Main Profile levels, tried from the lowest.
constexpr LevelLimits kMainProfileLevels[] = {
    {0x4A, 352, 288, 5, 4000000, 475136, 3041280.0},
    {0x48, 720, 576, 5, 15000000, 1835008, 10368000.0},
    {0x46, 1440, 1152, 8, 60000000, 7340032, 47001600.0},
    {0x44, 1920, 1152, 8, 80000000, 9781248, 62668800.0},
};

void take(double* occupancy, uint32_t bits) {
    if (occupancy) *occupancy -= static_cast<double>(bits);
}

// Largest magnitude of one component over the records; a negative v counts as -v - 1, the
// magnitude that the coded range has to hold.
int largestMagnitude(const int32_t* records, size_t count, int component, bool* allEven) {
    int m = 0;
    for (size_t i = 0; i < count; ++i) {
        // Records are six values long, with the horizontal component at index 1 and the vertical
        // at 2.
        const int32_t v = records[6 * i + 1 + component];
        // The flag is only cleared here, so the caller starts it at true and can carry it over
        // several calls.
        if (allEven && (v & 1)) *allEven = false;
        // Counting -16 as 15 fits the range -16..15 of f_code 1. Adding 1 before negating keeps
        // the lowest int32_t from overflowing.
        const int magnitude = v < 0 ? -(v + 1) : v;
        if (magnitude > m) m = magnitude;
    }
    return m;
}

// Finds the smallest f for which 16 << (f - 1) exceeds m: 15 gives 1, 16 gives 2, and 100 gives 4
// because 64 <= 100 < 128.
int fCodeForMagnitude(int m) {
    int f = 1;
    while (m >= (16 << (f - 1)))
        ++f;
    return f;
}

}  // namespace

// The first row that fits wins, so the rows must stay in rising order. 720 x 576 at 25 pictures
// meets the second row's 10368000 samples exactly; at 30 it needs 12441600 and moves on to the
// third. -4 means that no row fits.
int getProfileAndLevel(const SequenceState& sequence) {
    const double samples = get_picture_rate(sequence.frame_rate_code) *
                           static_cast<double>(sequence.horizontal_size) *
                           static_cast<double>(sequence.vertical_size);
    for (const LevelLimits& row : kMainProfileLevels) {
        // Frame rate codes can stand in for rates here because the rate rises with the code.
        if (sequence.horizontal_size <= row.width && sequence.vertical_size <= row.height &&
            sequence.frame_rate_code <= row.frameRateCode && sequence.bitRate <= row.bitRate &&
            sequence.vbvBufferSize <= row.vbvSize && samples <= row.samplesPerSecond)
            return row.indication;
    }
    return -4;
}

// 9900 macroblocks per second is 396 at 25 pictures or 330 at 30, so 352 x 288 passes that limit
// at 25 and fails it at 30.
int checkMpeg1Constraints(const SequenceState& sequence, int macroblockCount) {
    const double rate = get_picture_rate(sequence.frame_rate_code);
    return (sequence.horizontal_size <= 768 && sequence.vertical_size <= 576 && macroblockCount <= 396 &&
            rate * macroblockCount <= 9900.0 && rate <= 30.0 && sequence.vbvBufferSize <= 327680 &&
            sequence.bitRate <= 1856000)
               ? 1
               : 0;
}

// Intra loads for selection 2 alone, non-intra for any nonzero one. A matrix is copied whenever
// given, whatever the flags, so the state can hold one that the header does not send; a null
// pointer keeps the earlier matrix.
void selectQmatrix(SequenceState& sequence, int intraSelection, int nonIntraSelection,
                   const uint8_t intraMatrix[64], const uint8_t nonIntraMatrix[64]) {
    sequence.load_intra_quantiser_matrix = intraSelection == 2 ? 1 : 0;
    sequence.load_non_intra_quantiser_matrix = nonIntraSelection != 0 ? 1 : 0;
    if (intraMatrix) std::memcpy(sequence.intra_quantiser_matrix, intraMatrix, 64);
    if (nonIntraMatrix) std::memcpy(sequence.non_intra_quantiser_matrix, nonIntraMatrix, 64);
}

// Counting starts after the first align, so padding ahead of the start code is in neither the
// result nor the occupancy.
uint32_t putSeqHeader(BitWriterState& writer, const SequenceState& sequence, double* modelledOccupancy) {
    writer.align();
    const uint64_t start = writer.bitsWritten();
    // ceil(bit rate / 400); the MPEG-2 extension carries the bits above the 18 of the header.
    const uint32_t bitRateValue = (sequence.bitRate + 399u) / 400u;
    // The field counts units of 16384 bits, rounded down: 1835008 gives 112.
    const uint32_t vbvValue = sequence.vbvBufferSize / 16384u;
    writer.putBits(0x000001B3u, 32);
    writer.putBits(sequence.horizontal_size & 0xFFFu, 12);
    writer.putBits(sequence.vertical_size & 0xFFFu, 12);
    writer.putBits(static_cast<uint32_t>(sequence.aspect_ratio_information), 4);
    writer.putBits(static_cast<uint32_t>(sequence.frame_rate_code), 4);
    writer.putBits(bitRateValue & 0x3FFFFu, 18);
    writer.putBits(1, 1);  // marker_bit
    writer.putBits(vbvValue & 0x3FFu, 10);
    writer.putBits(static_cast<uint32_t>(sequence.constrained_parameters_flag), 1);
    writer.putBits(static_cast<uint32_t>(sequence.load_intra_quantiser_matrix), 1);
    // Matrices are held in row-major order but travel in zigzag order, hence the lookup through
    // zigzagScan.
    if (sequence.load_intra_quantiser_matrix)
        for (int k = 0; k < 64; ++k)
            writer.putBits(sequence.intra_quantiser_matrix[zigzagScan[k]], 8);
    writer.putBits(static_cast<uint32_t>(sequence.load_non_intra_quantiser_matrix), 1);
    if (sequence.load_non_intra_quantiser_matrix)
        for (int k = 0; k < 64; ++k)
            writer.putBits(sequence.non_intra_quantiser_matrix[zigzagScan[k]], 8);
    // The extension opens with a start code of its own, which needs a byte boundary.
    writer.align();

    if (sequence.mpegStandard == 2 && sequence.extension) {
        const SequenceExtension& ext = *sequence.extension;
        writer.putBits(0x000001B5u, 32);
        writer.putBits(1, 4);  // sequence extension
        writer.putBits(static_cast<uint32_t>(ext.profile_and_level_indication), 8);
        writer.putBits(static_cast<uint32_t>(ext.progressive_sequence), 1);
        writer.putBits(static_cast<uint32_t>(ext.chroma_format), 2);
        // The header took the low 12 bits of each size; these are the two above.
        writer.putBits(sequence.horizontal_size >> 12, 2);
        writer.putBits(sequence.vertical_size >> 12, 2);
        writer.putBits((bitRateValue >> 18) & 0xFFFu, 12);
        writer.putBits(1, 1);  // marker_bit
        // A unit is 2^14 bits and the header holds the low 10 bits of the unit count, so the rest
        // starts at bit 24.
        writer.putBits((sequence.vbvBufferSize >> 24) & 0xFFu, 8);
        writer.putBits(static_cast<uint32_t>(ext.low_delay), 1);
        writer.putBits(static_cast<uint32_t>(ext.frame_rate_extension_n), 2);
        writer.putBits(static_cast<uint32_t>(ext.frame_rate_extension_d), 5);
    }
    const uint32_t bits = static_cast<uint32_t>(writer.bitsWritten() - start);
    take(modelledOccupancy, bits);
    return bits;
}

// The start code and fields take 32 + 27 = 59 bits, and the closing align brings the result to 64.
uint32_t putGopHeader(BitWriterState& writer, const GopState& gop, double* modelledOccupancy) {
    writer.align();
    const uint64_t start = writer.bitsWritten();
    writer.putBits(0x000001B8u, 32);
    writer.putBits(static_cast<uint32_t>(gop.drop_frame_flag), 1);
    writer.putBits(static_cast<uint32_t>(gop.time_code_hours), 5);
    writer.putBits(static_cast<uint32_t>(gop.time_code_minutes), 6);
    writer.putBits(1, 1);  // marker_bit
    writer.putBits(static_cast<uint32_t>(gop.time_code_seconds), 6);
    writer.putBits(static_cast<uint32_t>(gop.time_code_pictures), 6);
    writer.putBits(static_cast<uint32_t>(gop.closed_gop), 1);
    writer.putBits(static_cast<uint32_t>(gop.broken_link), 1);
    writer.align();
    const uint32_t bits = static_cast<uint32_t>(writer.bitsWritten() - start);
    take(modelledOccupancy, bits);
    return bits;
}

void increaseGopTimeCode(GopState& gop, int frame_rate_code) {
    const int perSecond = get_picture_count_per_second(frame_rate_code);
    gop.time_code_pictures += 1;
    if (gop.time_code_pictures < perSecond) return;
    gop.time_code_pictures = 0;
    if (gop.time_code_seconds < 59) {
        gop.time_code_seconds += 1;
        return;
    }
    gop.time_code_seconds = 0;
    // Worked out before the minutes change, since the drop rule looks at the minute being entered.
    const int newMinute = (gop.time_code_minutes + 1) % 60;
    // Drop-frame counting leaves out numbers 0 and 1 at each new minute except every tenth:
    // 00:00:59:29 goes to 00:01:00:02, but 00:09:59:29 to 00:10:00:00. Those 18 numbers in ten
    // minutes make up for counting 29.97 as 30; no picture is lost.
    if (gop.drop_frame_flag && newMinute % 10 != 0) gop.time_code_pictures = 2;
    if (gop.time_code_minutes < 59) {
        gop.time_code_minutes += 1;
    } else {
        gop.time_code_minutes = 0;
        gop.time_code_hours = gop.time_code_hours >= 23 ? 0 : gop.time_code_hours + 1;
    }
}

// Takes no occupancy, so the returned count is all a caller has to account for these bits. The
// vector fields depend on the type: none for I, forward for P, both for B.
uint32_t putPictureHeader(BitWriterState& writer, const PictureHeaderState& picture, int mpegStandard) {
    writer.align();
    const uint64_t start = writer.bitsWritten();
    writer.putBits(0x00000100u, 32);
    // The reference wraps at 10 bits, so 1024 goes out as 0.
    writer.putBits(static_cast<uint32_t>(picture.temporal_reference) & 0x3FFu, 10);
    writer.putBits(static_cast<uint32_t>(picture.picture_coding_type), 3);
    writer.putBits(static_cast<uint32_t>(picture.vbv_delay) & 0xFFFFu, 16);
    if (picture.picture_coding_type == 2 || picture.picture_coding_type == 3) {
        writer.putBits(static_cast<uint32_t>(picture.full_pel_forward_vector), 1);
        writer.putBits(static_cast<uint32_t>(picture.forward_f_code), 3);
    }
    if (picture.picture_coding_type == 3) {
        writer.putBits(static_cast<uint32_t>(picture.full_pel_backward_vector), 1);
        writer.putBits(static_cast<uint32_t>(picture.backward_f_code), 3);
    }
    writer.putBits(0, 1);  // extra_bit_picture
    writer.align();
    if (mpegStandard == 2 && picture.extension) {
        const PictureCodingExtension& ext = *picture.extension;
        writer.putBits(0x000001B5u, 32);
        writer.putBits(8, 4);  // picture coding extension
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t)
                writer.putBits(static_cast<uint32_t>(ext.f_code[s][t]), 4);
        writer.putBits(static_cast<uint32_t>(ext.intra_dc_precision), 2);
        writer.putBits(static_cast<uint32_t>(ext.picture_structure), 2);
        writer.putBits(static_cast<uint32_t>(ext.top_field_first), 1);
        writer.putBits(static_cast<uint32_t>(ext.frame_pred_frame_dct), 1);
        writer.putBits(static_cast<uint32_t>(ext.concealment_motion_vectors), 1);
        writer.putBits(static_cast<uint32_t>(ext.q_scale_type), 1);
        writer.putBits(static_cast<uint32_t>(ext.intra_vlc_format), 1);
        writer.putBits(static_cast<uint32_t>(ext.alternate_scan), 1);
        writer.putBits(static_cast<uint32_t>(ext.repeat_first_field), 1);
        writer.putBits(static_cast<uint32_t>(ext.chroma_420_type), 1);
        writer.putBits(static_cast<uint32_t>(ext.progressive_frame), 1);
        writer.putBits(static_cast<uint32_t>(ext.composite_display_flag), 1);
        writer.align();
    }
    return static_cast<uint32_t>(writer.bitsWritten() - start);
}

// Without records there is no motion to hold, so the smallest f_code is enough.
int get_f_code_horizontal(const int32_t* records, size_t count) {
    if (!records || count == 0) return 1;
    return fCodeForMagnitude(largestMagnitude(records, count, 0, nullptr));
}

// Kept apart from the horizontal one because MPEG-2 sends an f_code for each component.
int get_f_code_vertical(const int32_t* records, size_t count) {
    if (!records || count == 0) return 1;
    return fCodeForMagnitude(largestMagnitude(records, count, 1, nullptr));
}

// Finds one f_code for both components and tells whether full-pel units will do. A single odd
// component rules them out, as its half-pel part would be lost.
int get_f_code_full_pel(const int32_t* records, size_t count, int* fullPel) {
    if (!records || count == 0) {
        if (fullPel) *fullPel = 1;
        return 1;
    }
    bool allEven = true;
    const int mh = largestMagnitude(records, count, 0, &allEven);
    const int mv = largestMagnitude(records, count, 1, &allEven);
    int m = mh > mv ? mh : mv;
    // Halving also suits the adjusted negatives: -32 was counted as 31 and becomes 15, so full-pel
    // -16 fits f_code 1, while +32 becomes 16 and needs 2.
    if (allEven) m >>= 1;
    if (fullPel) *fullPel = allEven ? 1 : 0;
    int f = 1;
    // Adds one for each bit of m above the lowest four, which gives the same result as
    // fCodeForMagnitude.
    for (int rest = m >> 4; rest; rest >>= 1)
        ++f;
    return f;
}

}  // namespace quenmark
