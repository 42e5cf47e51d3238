/*
 * Checks an MPEG-1 or MPEG-2 video stream against the syntax and limits of the standard and
 * collects what it finds in a StreamReport. checkStream first pulls the video packets out of a
 * system stream where there is one, then Checker::run walks the start codes and hands the units to
 * handlers, with a BitReader over the unit's bytes. The handlers share the current sequence,
 * picture and GOP state, so they depend on stream order. Conclusions that need several units come
 * later: coverage at the end of a picture, display order at the end of a GOP, buffer occupancy
 * after the last unit.
 */
#include "StreamCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "BitReader.h"
#include "VlcDecoder.h"

namespace {

// Exact picture rates (numerator, denominator) by frame_rate_code.
constexpr int kRateNum[9] = {0, 24000, 24, 25, 30000, 30, 50, 60000, 60};
// Both tables are indexed without a range check, so users test for codes 1 to 8 first. Code 4
// gives 30000/1001, about 29.97 pictures a second.
constexpr int kRateDen[9] = {1, 1001, 1, 1, 1001, 1, 1, 1001, 1};

struct StartCode {
    size_t offset;  // of the 00 00 01 prefix
    uint8_t code;
};

// A prefix needs a code byte behind it, so one that ends the data is not listed. After a match the
// search resumes past the code byte: in 00 00 01 00 00 01 B3 the picture code 00 at index 3 is not
// taken for the first zero of a second prefix. Entries are therefore at least four bytes apart,
// which run() relies on when it computes the length of a unit.
std::vector<StartCode> findStartCodes(std::span<const uint8_t> data) {
    std::vector<StartCode> codes;
    for (size_t i = 0; i + 3 < data.size() + 0; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            codes.push_back({i, data[i + 3]});
            i += 3;
        }
    }
    return codes;
}

// The attribute has the compiler check the arguments against the format string, as it does for
// printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // vsnprintf stops at the buffer size and terminates the text, so longer messages are cut to
    // 511 characters.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// The defaults describe an MPEG-1 sequence, which has no extension: progressive and 4:2:0. Code
// that reads chromaFormat or progressiveSequence therefore gets usable values for both standards.
struct SequenceInfo {
    unsigned width = 0, height = 0;
    int aspect = 0, frameRateCode = 0;
    // Bit rate counts in units of 400 bit/s and the VBV size in units of 16384 bits. These are the
    // low 18 and 10 bits; an MPEG-2 sequence extension supplies the high bits in bitRateExt and
    // vbvExt.
    uint32_t bitRateValue = 0, vbvValue = 0;
    int constrained = 0;
    bool extension = false;
    int profileAndLevel = 0, progressiveSequence = 1, chromaFormat = 1, lowDelay = 0;
    int frameRateExtN = 0, frameRateExtD = 0;
    uint32_t bitRateExt = 0, vbvExt = 0;
};

// The defaults describe a frame picture (structure 3) with frame prediction, so an MPEG-1 picture
// needs no coding extension to be parsed by the macroblock code.
struct PictureInfo {
    int type = 0, temporalReference = 0, vbvDelay = 0;
    int fullPel[2] = {0, 0};
    int headerFCode[2] = {0, 0};
    bool codingExtension = false;
    // The first index is the direction (0 forward, 1 backward), the second the component (0
    // horizontal, 1 vertical). 15 means unused, and motionVectors reports an error if a macroblock
    // codes a vector there.
    int fCode[2][2] = {{15, 15}, {15, 15}};
    int intraDcPrecision = 0, pictureStructure = 3, topFieldFirst = 0, framePredFrameDct = 1;
    int concealment = 0, qScaleType = 0, intraVlcFormat = 0, alternateScan = 0, repeatFirstField = 0;
    int chroma420Type = 0, progressiveFrame = 1;
};

// Works for a single run(), as nothing resets its state. It keeps references to the options and
// the report and a view of the stream, which must outlive it. The report has to arrive without
// pictures, because the per-picture vectors below are indexed in step with report_.pictures.
class Checker {
  public:
    Checker(std::span<const uint8_t> es, const StreamCheckOptions& options, StreamReport& report)
        : es_(es), options_(options), report_(report), vlc_(VideoVlcDecoders::get()) {}

    void run();

  private:
    void error(const std::string& text) { add(report_.errors, text); }
    void warning(const std::string& text) { add(report_.warnings, text); }
    // Errors and warnings share one cap, so a badly damaged stream cannot grow the report without
    // limit. Messages over the cap are counted for formatReport to mention.
    void add(std::vector<std::string>& list, const std::string& text) {
        if (report_.errors.size() + report_.warnings.size() >= options_.maxMessages) {
            ++report_.droppedMessages;
            return;
        }
        list.push_back(text);
    }
    // The number is the zero-based index of the latest picture header, the same numbering that
    // runVbv and the verbose report use.
    std::string where(size_t offset) const {
        if (report_.pictures.empty()) return format("offset 0x%zx", offset);
        return format("picture %zu (offset 0x%zx)", report_.pictures.size() - 1, offset);
    }

    void sequenceHeader(size_t offset, BitReader& r);
    void extension(size_t offset, BitReader& r);
    void sequenceExtension(size_t offset, BitReader& r);
    void pictureCodingExtension(size_t offset, BitReader& r);
    void gopHeader(size_t offset, BitReader& r);
    void pictureHeader(size_t offset, BitReader& r);
    void slice(size_t offset, int code, BitReader& r);
    void endPicture();
    void checkGopOrder();
    void runVbv();

    // These four return false when parsing cannot go on, for instance because the bit position is
    // lost. The reason has been reported by then; callers pass the false up to slice(), which
    // marks the picture broken.
    bool macroblock(BitReader& r, int& address, int& quant, bool& firstInSlice, int sliceRow);
    bool motionVectors(BitReader& r, int s, int motionType, int mbx, int mby);
    bool motionVectorComponent(BitReader& r, int s, int t, int fCode, int* delta);
    bool block(BitReader& r, int index, bool intra, bool first);

    std::span<const uint8_t> es_;
    const StreamCheckOptions& options_;
    StreamReport& report_;
    const VideoVlcDecoders& vlc_;

    bool haveSequence_ = false;
    SequenceInfo seq_;
    // Values that repeated sequence headers are compared with.
    SequenceInfo firstSeq_;
    PictureInfo pic_;
    bool inPicture_ = false;
    int lastCode_ = -1;  // previous start code
    // Both flags live for one start code: the next code either satisfies them in extension() or
    // clears them in run() with an error.
    bool expectSequenceExtension_ = false;
    bool expectPictureExtension_ = false;
    // Stops macroblock parsing for the rest of the picture and also its coverage check, so one
    // decoding error does not set off a chain of false ones. The next picture header clears it.
    bool pictureBroken_ = false;
    int mbWidth_ = 0, mbHeight_ = 0;
    // How often a macroblock was coded or skipped, in raster order; endPicture looks for zeros.
    std::vector<uint8_t> covered_;
    int lastSliceRow_ = -1;

    // Macroblock layer state.
    int pmv_[2][2][2] = {};
    // Predictors for Y, Cb and Cr in this order. slice() resets them, and so does a skipped or
    // non-intra macroblock.
    int dcPredictor_[3] = {};
    // Type flags of the last coded macroblock in the slice, needed to judge skipped macroblocks in
    // B pictures.
    unsigned previousType_ = 0;
    int previousMotionType_ = 2;

    // GOP state.
    bool inGop_ = false;
    bool firstGop_ = true;
    // These three vectors run in parallel in coded order, with one entry for each picture since
    // the GOP header.
    std::vector<int> gopTemporalReferences_;
    std::vector<int> gopTypes_;
    std::vector<size_t> gopPictureIndex_;
    bool anchorSeenInStream_ = false;

    // VBV segmentation: start of the data that belongs to the next picture.
    size_t pendingStart_ = 0;
    // True from the first slice of a picture until the next start code that is not a slice.
    bool slicesSeen_ = false;
    // This vector and the next three get one entry per picture in pictureHeader, in step with
    // report_.pictures.
    std::vector<size_t> pictureStart_;  // first byte of each picture's data
    std::vector<size_t> startCodeEnd_;  // offset just past each picture start code
    std::vector<int> segmentBreak_;     // a sequence end before the picture restarts the model
    std::vector<double> duration_;      // display duration of each picture in frame periods
    // Set by a sequence end code and cleared by the next picture header. In between, a sequence
    // header may replace the reported parameters.
    bool sequenceRestart_ = false;
    size_t dataEnd_ = 0;
};

// Settles what the previous unit left open before it dispatches the current one: first the end of
// a picture, then an extension that did not come. The order matters because the handlers overwrite
// the state these checks read.
void Checker::run() {
    const std::vector<StartCode> codes = findStartCodes(es_);
    if (codes.empty()) {
        error("no start code found");
        return;
    }
    // Zero bytes before the first start code are permitted stuffing; anything else there is
    // reported once.
    for (size_t i = 0; i < codes[0].offset; ++i) {
        if (es_[i] != 0) {
            error("the stream does not begin with a start code");
            break;
        }
    }
    if (codes[0].code != 0xB3)
        error(format("the stream begins with start code 0x%02X, not a sequence header", codes[0].code));
    dataEnd_ = es_.size();
    for (size_t i = 0; i < codes.size(); ++i) {
        const size_t offset = codes[i].offset;
        const size_t end = i + 1 < codes.size() ? codes[i + 1].offset : es_.size();
        const int code = codes[i].code;
        // The reader ends at the next start code, so a handler that reads too far marks an overrun
        // instead of consuming the next unit. The length cannot wrap below zero, because start
        // codes are at least four bytes apart and the last one has its code byte inside the data.
        BitReader r(es_.data() + offset + 4, end - offset - 4);

        const bool isSlice = code >= 0x01 && code <= 0xAF;
        if (!isSlice && slicesSeen_) {
            // The picture's data ends where the next non-slice start code begins.
            endPicture();
            slicesSeen_ = false;
            // Sequence and GOP headers from here on count as data of the following picture:
            // pictureHeader stores this offset as that picture's first byte, and runVbv measures
            // picture sizes from it.
            pendingStart_ = offset;
        }
        if (expectSequenceExtension_ && code != 0xB5) {
            expectSequenceExtension_ = false;
            if (report_.mpegStandard == 2)
                error(format("offset 0x%zx: sequence header without sequence extension", offset));
        }
        if (expectPictureExtension_ && code != 0xB5) {
            expectPictureExtension_ = false;
            if (report_.mpegStandard == 2) {
                error(format("%s: picture header without picture coding extension", where(offset).c_str()));
                // Without the extension the f_codes and the macroblock layout are unknown, so the
                // slices of this picture are counted but not parsed.
                pictureBroken_ = true;
            }
        }
        // Only a new sequence header may follow the end code; sequenceHeader then clears
        // sequenceEnd again.
        if (report_.sequenceEnd && code != 0xB3) {
            error(format("offset 0x%zx: start code 0x%02X after the sequence end code", offset, code));
        }

        if (code == 0xB3) {
            sequenceHeader(offset, r);
        } else if (code == 0xB5) {
            extension(offset, r);
        } else if (code == 0xB2) {
            // user data: free content up to the next start code
        } else if (code == 0xB8) {
            gopHeader(offset, r);
        } else if (code == 0x00) {
            pictureHeader(offset, r);
        } else if (isSlice) {
            // Set before the call, so the picture is closed later even when slice() returns early.
            slicesSeen_ = true;
            slice(offset, code, r);
        } else if (code == 0xB7) {
            report_.sequenceEnd = true;
            // Zero stuffing after the end code is accepted; the loop stops at the first other byte
            // so that it is reported once.
            for (size_t k = offset + 4; k < end; ++k) {
                if (es_[k] != 0) {
                    error(format("offset 0x%zx: data after the sequence end code", offset));
                    break;
                }
            }
            sequenceRestart_ = true;
        } else {
            error(format("offset 0x%zx: start code 0x%02X is not allowed in a video stream", offset, code));
        }
        lastCode_ = code;
    }
    // The last picture and the last GOP have no later start code to close them, so it is done
    // here. The buffer model comes last because it needs the start of each picture and the end of
    // the data.
    if (slicesSeen_) endPicture();
    if (inGop_) checkGopOrder();
    if (!report_.pictures.empty() && report_.pictures.back().slices == 0)
        error("the last picture has no slices");
    if (!report_.sequenceEnd) warning("the stream does not end with a sequence end code");
    if (options_.checkVbv && haveSequence_) runVbv();
}

// Reads the fields in bitstream order, then reports on them, so a bad value does not disturb the
// position of later fields. The first header also settles which standard applies to the whole
// stream.
void Checker::sequenceHeader(size_t offset, BitReader& r) {
    SequenceInfo s;
    s.width = r.read(12);
    s.height = r.read(12);
    s.aspect = static_cast<int>(r.read(4));
    s.frameRateCode = static_cast<int>(r.read(4));
    s.bitRateValue = r.read(18);
    const uint32_t marker = r.read(1);
    s.vbvValue = r.read(10);
    s.constrained = static_cast<int>(r.read(1));
    // A set flag announces a quantiser matrix of 64 eight-bit entries. The values are not needed,
    // but they must be stepped over to reach the second flag and the end of the header.
    if (r.read(1)) r.skip(64 * 8);
    if (r.read(1)) r.skip(64 * 8);
    if (r.overrun()) error(format("offset 0x%zx: sequence header cut short", offset));
    if (!marker) error(format("offset 0x%zx: sequence header marker bit is 0", offset));
    if (s.width == 0 || s.height == 0)
        error(format("offset 0x%zx: picture size %ux%u", offset, s.width, s.height));
    if (s.aspect == 0 || s.aspect > 14)
        error(format("offset 0x%zx: aspect_ratio_information %d", offset, s.aspect));
    if (s.frameRateCode == 0 || s.frameRateCode > 8)
        error(format("offset 0x%zx: frame_rate_code %d", offset, s.frameRateCode));
    if (s.bitRateValue == 0) error(format("offset 0x%zx: bit_rate_value 0", offset));
    if (s.vbvValue == 0) error(format("offset 0x%zx: vbv_buffer_size_value 0", offset));

    ++report_.sequenceHeaders;
    if (!haveSequence_) {
        haveSequence_ = true;
        firstSeq_ = s;
        // The standard follows from the start code after the first sequence header.
        const size_t next = offset + 4 + static_cast<size_t>((r.position() + 7) / 8);
        report_.mpegStandard = 1;
        // Looks at the first start code behind the header only. B5 with 1 in the upper four bits
        // of the next byte is a sequence extension and means MPEG-2: in 00 00 01 B5 14, 0x14 >> 4
        // is 1. Anything else, or no further start code, leaves the standard at MPEG-1.
        for (size_t k = next; k + 4 < es_.size(); ++k) {
            if (es_[k] == 0 && es_[k + 1] == 0 && es_[k + 2] == 1) {
                if (es_[k + 3] == 0xB5 && (es_[k + 4] >> 4) == 1) report_.mpegStandard = 2;
                break;
            }
        }
    } else {
        // The quantiser matrices may change from header to header and take no part in the
        // comparison.
        if (s.width != firstSeq_.width || s.height != firstSeq_.height || s.aspect != firstSeq_.aspect ||
            s.frameRateCode != firstSeq_.frameRateCode || s.bitRateValue != firstSeq_.bitRateValue ||
            s.vbvValue != firstSeq_.vbvValue || s.constrained != firstSeq_.constrained)
            error(format("offset 0x%zx: repeated sequence header differs from the first", offset));
        if (slicesSeen_ || (inPicture_ && lastCode_ != 0xB7)) {
            // A sequence header may only come between pictures; slicesSeen_ was reset above.
        }
    }
    if (report_.mpegStandard == 2 && s.constrained)
        error(format("offset 0x%zx: constrained_parameters_flag set in an MPEG-2 stream", offset));
    if (report_.mpegStandard == 2 && s.aspect > 4)
        error(format("offset 0x%zx: aspect_ratio_information %d is reserved in MPEG-2", offset, s.aspect));
    seq_ = s;
    // The report describes the first sequence, or the one that follows a sequence end code. Plain
    // repeats leave it alone.
    if (report_.sequenceHeaders == 1 || sequenceRestart_) {
        report_.width = s.width;
        report_.height = s.height;
        report_.aspectRatio = s.aspect;
        report_.frameRateCode = s.frameRateCode;
        // 37500 in the header gives 15,000,000 bit/s, and a VBV value of 112 gives 1,835,008 bits.
        // For MPEG-2, sequenceExtension computes both again with the high bits.
        report_.bitRate = static_cast<uint64_t>(s.bitRateValue) * 400;
        report_.vbvBufferSize = static_cast<uint64_t>(s.vbvValue) * 16384;
        report_.constrainedParameters = s.constrained;
    }
    if (sequenceRestart_) {
        // The stream goes on, so what follows is legal again and the final check asks for an end
        // code of this sequence.
        report_.sequenceEnd = false;
    }
    expectSequenceExtension_ = report_.mpegStandard == 2;
    // Rounds up to whole macroblocks: 720 samples give 45 columns, 1080 lines give 68 rows. For
    // MPEG-2 the extension computes both anew, since interlaced sequences round the height
    // differently.
    mbWidth_ = static_cast<int>((s.width + 15) / 16);
    mbHeight_ = static_cast<int>((s.height + 15) / 16);
    if (report_.mpegStandard == 1 && s.constrained) {
        // An illegal frame_rate_code gives rate 0, which trips neither rate limit; it has had its
        // own error above.
        const double rate = s.frameRateCode >= 1 && s.frameRateCode <= 8
                                ? static_cast<double>(kRateNum[s.frameRateCode]) / kRateDen[s.frameRateCode]
                                : 0.0;
        const int mbs = mbWidth_ * mbHeight_;
        // The macroblock limits work together with the picture rate: 352x288 is 22 * 18 = 396
        // macroblocks, and at 25 pictures a second that is 9900, exactly on both limits. The last
        // two values are in header units, 20 * 16384 bits and 4640 * 400 bit/s.
        if (s.width > 768 || s.height > 576 || mbs > 396 || rate * mbs > 9900.0 || rate > 30.0 ||
            s.vbvValue > 20 || s.bitRateValue > 4640)
            error(format(
                "offset 0x%zx: constrained_parameters_flag set but the sequence breaks the constraints",
                offset));
    }
}

// What is legal depends on the unit before it: straight after an MPEG-2 sequence header only id 1
// fits, straight after a picture header only id 8, and elsewhere neither. The flag is cleared
// before the id is tested, so a wrong extension is reported once.
void Checker::extension(size_t offset, BitReader& r) {
    const int id = static_cast<int>(r.read(4));
    if (report_.mpegStandard == 1) {
        error(format("offset 0x%zx: extension start code in an MPEG-1 stream", offset));
        return;
    }
    if (expectSequenceExtension_) {
        expectSequenceExtension_ = false;
        if (id != 1) {
            error(format("offset 0x%zx: sequence header followed by extension %d, not the sequence extension",
                         offset, id));
            return;
        }
        sequenceExtension(offset, r);
        return;
    }
    if (expectPictureExtension_) {
        expectPictureExtension_ = false;
        if (id != 8) {
            error(format("%s: picture header followed by extension %d, not the picture coding extension",
                         where(offset).c_str(), id));
            // As when the extension is absent: the macroblocks cannot be parsed without its
            // fields.
            pictureBroken_ = true;
            return;
        }
        pictureCodingExtension(offset, r);
        return;
    }
    if (id == 1 || id == 8) {
        error(format("offset 0x%zx: extension %d out of place", offset, id));
        return;
    }
    // The listed extensions are accepted by their id; their contents are not examined.
    if (id != 2 && id != 3 && id != 4 && id != 5 && id != 7 && id != 9 && id != 10)
        error(format("offset 0x%zx: reserved extension_start_code_identifier %d", offset, id));
}

// Completes the values that sequenceHeader has just put into seq_, so it must run directly after
// it. extension() sees to that through expectSequenceExtension_.
void Checker::sequenceExtension(size_t offset, BitReader& r) {
    SequenceInfo& s = seq_;
    s.extension = true;
    s.profileAndLevel = static_cast<int>(r.read(8));
    s.progressiveSequence = static_cast<int>(r.read(1));
    s.chromaFormat = static_cast<int>(r.read(2));
    // Declarators in one declaration are evaluated from left to right, so the horizontal bits are
    // read first. Moving both reads into the arguments of one call would lose that order.
    const uint32_t hExt = r.read(2), vExt = r.read(2);
    s.bitRateExt = r.read(12);
    const uint32_t marker = r.read(1);
    s.vbvExt = r.read(8);
    s.lowDelay = static_cast<int>(r.read(1));
    s.frameRateExtN = static_cast<int>(r.read(2));
    s.frameRateExtD = static_cast<int>(r.read(5));
    if (r.overrun()) error(format("offset 0x%zx: sequence extension cut short", offset));
    if (!marker) error(format("offset 0x%zx: sequence extension marker bit is 0", offset));
    if (s.chromaFormat == 0) error(format("offset 0x%zx: chroma_format 0 is reserved", offset));
    // Bit 7 is an escape, bits 6 to 4 hold the profile and bits 3 to 0 the level: 0x48 is profile
    // 4 (Main) at level 8 (Main). With the escape bit set the range check below does not apply.
    const int profile = (s.profileAndLevel >> 4) & 7, level = s.profileAndLevel & 15;
    if (!(s.profileAndLevel & 0x80) &&
        (profile < 1 || profile > 5 || (level != 4 && level != 6 && level != 8 && level != 10)))
        error(format("offset 0x%zx: profile_and_level_indication 0x%02X", offset, s.profileAndLevel));
    // Adds the two high bits above the twelve from the header: an extension of 1 with a header
    // width of 904 gives 4096 + 904 = 5000.
    s.width |= hExt << 12;
    s.height |= vExt << 12;
    if (report_.sequenceHeaders == 1 || sequenceRestart_) {
        report_.profileAndLevel = s.profileAndLevel;
        report_.progressiveSequence = s.progressiveSequence;
        report_.chromaFormat = s.chromaFormat;
        report_.width = s.width;
        report_.height = s.height;
        // The 12 extension bits sit above the 18 header bits, and the sum is scaled by 400 as in
        // the header. The VBV size joins 8 bits above 10 in the same way.
        report_.bitRate = (static_cast<uint64_t>(s.bitRateExt) << 18 | s.bitRateValue) * 400;
        report_.vbvBufferSize = (static_cast<uint64_t>(s.vbvExt) << 10 | s.vbvValue) * 16384;
        firstSeq_ = s;
    }
    mbWidth_ = static_cast<int>((s.width + 15) / 16);
    // Interlaced sequences need an even number of macroblock rows, because each field must hold
    // whole macroblocks. 240 lines give 15 rows when progressive, but 2 * (271 / 32) = 16 when
    // interlaced.
    mbHeight_ = s.progressiveSequence ? static_cast<int>((s.height + 15) / 16)
                                      : 2 * static_cast<int>((s.height + 31) / 32);
    // Main Profile limits at the level signalled.
    if (profile == 4) {
        // The rate column is the highest frame_rate_code, not a number of pictures; samples is the
        // limit of luminance samples a second.
        struct Limit {
            int level;
            unsigned w, h;
            int rate;
            uint64_t bitRate, vbv;
            double samples;
        };
        // The sample limit can bind before the others do. At level 8, 720x576 at 25 pictures a
        // second gives 10,368,000, exactly the limit, so the same size at 30 is an error although
        // its width, height and rate code pass one by one.
        static const Limit limits[] = {{10, 352, 288, 5, 4000000, 475136, 3041280.0},
                                       {8, 720, 576, 5, 15000000, 1835008, 10368000.0},
                                       {6, 1440, 1152, 8, 60000000, 7340032, 47001600.0},
                                       {4, 1920, 1152, 8, 80000000, 9781248, 62668800.0}};
        for (const Limit& l : limits) {
            if (l.level != level) continue;
            const double rate =
                s.frameRateCode >= 1 && s.frameRateCode <= 8
                    ? static_cast<double>(kRateNum[s.frameRateCode]) / kRateDen[s.frameRateCode]
                    : 0.0;
            const uint64_t bitRate = (static_cast<uint64_t>(s.bitRateExt) << 18 | s.bitRateValue) * 400;
            const uint64_t vbv = (static_cast<uint64_t>(s.vbvExt) << 10 | s.vbvValue) * 16384;
            if (s.width > l.w || s.height > l.h || s.frameRateCode > l.rate || bitRate > l.bitRate ||
                vbv > l.vbv || rate * s.width * s.height > l.samples)
                error(format("offset 0x%zx: the sequence exceeds the limits of its level (0x%02X)", offset,
                             s.profileAndLevel));
            if (s.chromaFormat != 1)
                error(format("offset 0x%zx: Main Profile with chroma_format %d", offset, s.chromaFormat));
        }
    }
}

void Checker::gopHeader(size_t offset, BitReader& r) {
    // Must come before the lists are cleared and the new entry is added, since the check reads
    // both the lists and report_.gops.back().
    if (inGop_) checkGopOrder();
    GopReport g;
    g.offset = offset;
    g.dropFrame = static_cast<int>(r.read(1));
    g.hours = static_cast<int>(r.read(5));
    g.minutes = static_cast<int>(r.read(6));
    const uint32_t marker = r.read(1);
    g.seconds = static_cast<int>(r.read(6));
    g.pictures = static_cast<int>(r.read(6));
    g.closedGop = static_cast<int>(r.read(1));
    g.brokenLink = static_cast<int>(r.read(1));
    if (r.overrun()) error(format("offset 0x%zx: GOP header cut short", offset));
    if (!marker) error(format("offset 0x%zx: GOP header marker bit is 0", offset));
    if (!haveSequence_) error(format("offset 0x%zx: GOP header before any sequence header", offset));
    // The nominal whole number of pictures a second, which time codes count in: (30000 + 500) /
    // 1001 = 30. It is 0 without a legal rate, and that turns the time code checks depending on it
    // off.
    const int perSecond =
        seq_.frameRateCode >= 1 && seq_.frameRateCode <= 8
            ? (kRateNum[seq_.frameRateCode] + kRateDen[seq_.frameRateCode] / 2) / kRateDen[seq_.frameRateCode]
            : 0;
    if (g.hours > 23 || g.minutes > 59 || g.seconds > 59 || (perSecond && g.pictures >= perSecond))
        error(format("offset 0x%zx: time code %02d:%02d:%02d:%02d out of range", offset, g.hours, g.minutes,
                     g.seconds, g.pictures));
    // Drop-frame time codes leave out numbers, so plain counting works only if neither GOP uses
    // them.
    if (!report_.gops.empty() && perSecond && !g.dropFrame && !report_.gops.back().dropFrame) {
        const GopReport& p = report_.gops.back();
        const long long before = ((p.hours * 60LL + p.minutes) * 60 + p.seconds) * perSecond + p.pictures;
        const long long now = ((g.hours * 60LL + g.minutes) * 60 + g.seconds) * perSecond + g.pictures;
        // Time codes wrap at midnight, hence the remainder. At 25 pictures a second, a GOP of 15
        // pictures at 00:00:59:20 starts at count 1495, so the next must start at 1510, which is
        // 00:01:00:10.
        const long long day = 24LL * 3600 * perSecond;
        if ((before + p.pictureCount) % day != now)
            error(
                format("offset 0x%zx: time code %02d:%02d:%02d:%02d does not follow the %d pictures after "
                       "%02d:%02d:%02d:%02d",
                       offset, g.hours, g.minutes, g.seconds, g.pictures, p.pictureCount, p.hours, p.minutes,
                       p.seconds, p.pictures));
    } else if (g.dropFrame && seq_.frameRateCode != 4) {
        // Drop-frame counting keeps time codes in step with 30000/1001 pictures a second, which is
        // code 4.
        error(format("offset 0x%zx: drop_frame_flag set at frame_rate_code %d", offset, seq_.frameRateCode));
    }
    // Added after the comparison above, which needs back() to be the previous GOP. From now on
    // pictureHeader counts its pictures into this entry.
    report_.gops.push_back(g);
    inGop_ = true;
    gopTemporalReferences_.clear();
    gopTypes_.clear();
    gopPictureIndex_.clear();
}

// Opens a new picture: adds its report entry and the matching entries of the per-picture vectors,
// then replaces pic_. The slices and the coding extension that follow work on
// report_.pictures.back() and pic_.
void Checker::pictureHeader(size_t offset, BitReader& r) {
    if (!haveSequence_) {
        error(format("offset 0x%zx: picture before any sequence header", offset));
    }
    // Comes before the new entry is added, so the message names the picture that lacks slices,
    // with the offset of the header that follows it.
    if (!report_.pictures.empty() && report_.pictures.back().slices == 0)
        error(format("%s: picture without slices", where(offset).c_str()));
    PictureInfo p;
    p.temporalReference = static_cast<int>(r.read(10));
    p.type = static_cast<int>(r.read(3));
    p.vbvDelay = static_cast<int>(r.read(16));
    // P and B pictures carry the forward fields, B pictures the backward ones as well. Reading
    // them for another type would shift the bits that follow.
    if (p.type == 2 || p.type == 3) {
        p.fullPel[0] = static_cast<int>(r.read(1));
        p.headerFCode[0] = static_cast<int>(r.read(3));
    }
    if (p.type == 3) {
        p.fullPel[1] = static_cast<int>(r.read(1));
        p.headerFCode[1] = static_cast<int>(r.read(3));
    }
    // Each set bit announces one more byte. Past the end the reader returns zero bits, so the loop
    // also ends on a header that is cut short; the overrun is reported below. The similar loops in
    // slice() end in the same way.
    while (r.read(1))
        r.skip(8);  // extra_information_picture
    PictureReport rep;
    rep.offset = offset;
    rep.type = p.type;
    rep.temporalReference = p.temporalReference;
    rep.vbvDelay = p.vbvDelay;
    report_.pictures.push_back(rep);
    pictureStart_.push_back(pendingStart_);
    startCodeEnd_.push_back(offset + 4);
    segmentBreak_.push_back(sequenceRestart_ ? 1 : 0);
    // A provisional frame period; pictureCodingExtension replaces it for fields and repeated
    // fields.
    duration_.push_back(1.0);
    // Taken up by segmentBreak_ just above, so that only the first picture after a sequence end
    // restarts the buffer model.
    sequenceRestart_ = false;
    if (r.overrun()) error(format("%s: picture header cut short", where(offset).c_str()));
    // Type 4, the D picture, exists in MPEG-1 only.
    const int maxType = report_.mpegStandard == 1 ? 4 : 3;
    if (p.type < 1 || p.type > maxType)
        error(format("%s: picture_coding_type %d", where(offset).c_str(), p.type));
    if (report_.mpegStandard == 2) {
        for (int s = 0; s < 2; ++s) {
            const bool present = (s == 0 && (p.type == 2 || p.type == 3)) || (s == 1 && p.type == 3);
            // MPEG-2 moved the f_codes to the picture coding extension and left fixed values in
            // these fields.
            if (present && (p.fullPel[s] != 0 || p.headerFCode[s] != 7))
                error(format("%s: MPEG-2 picture header carries full_pel %d and f_code %d (must be 0 and 7)",
                             where(offset).c_str(), p.fullPel[s], p.headerFCode[s]));
        }
    } else {
        for (int s = 0; s < 2; ++s) {
            const bool present = (s == 0 && (p.type == 2 || p.type == 3)) || (s == 1 && p.type == 3);
            if (present) {
                if (p.headerFCode[s] == 0) error(format("%s: f_code 0", where(offset).c_str()));
                if (report_.constrainedParameters && p.headerFCode[s] > 4)
                    error(format("%s: f_code %d with constrained_parameters_flag", where(offset).c_str(),
                                 p.headerFCode[s]));
                // MPEG-1 has one f_code for both components. A direction the picture type does not
                // have stays at 15.
                p.fCode[s][0] = p.fCode[s][1] = p.headerFCode[s];
            }
        }
    }
    // In MPEG-2 the GOP header is optional, so pictures outside a GOP are accepted there and skip
    // the order check.
    if (!inGop_ && report_.mpegStandard == 1)
        error(format("%s: MPEG-1 picture outside a GOP", where(offset).c_str()));
    if (inGop_ && gopTemporalReferences_.empty() && p.type != 1)
        error(format("%s: the first picture after a GOP header is not an I picture", where(offset).c_str()));
    if (inGop_) {
        gopTemporalReferences_.push_back(p.temporalReference);
        gopTypes_.push_back(p.type);
        // Lets checkGopOrder find the picture's report entry, whose directionUsed is filled in
        // only while the slices are parsed.
        gopPictureIndex_.push_back(report_.pictures.size() - 1);
        report_.gops.back().pictureCount++;
    }
    if (p.type == 1 || p.type == 2) {
        if (p.type == 2 && !anchorSeenInStream_)
            error(format("%s: P picture without a reference picture before it", where(offset).c_str()));
        anchorSeenInStream_ = true;
    }
    pic_ = p;
    inPicture_ = true;
    pictureBroken_ = false;
    expectPictureExtension_ = report_.mpegStandard == 2;
    // Starts the coverage count anew. With a width of 0 the vector is empty: slice() refuses such
    // a picture before it indexes the vector, and endPicture passes over it.
    covered_.assign(static_cast<size_t>(mbWidth_) * static_cast<size_t>(std::max(mbHeight_, 1)), 0);
    lastSliceRow_ = -1;
    // The comma makes both assignments one statement under the if. MPEG-1 has no coding extension,
    // so its f_codes enter the report here.
    if (report_.mpegStandard == 1)
        report_.pictures.back().fCode[0][0] = p.fCode[0][0],
        report_.pictures.back().fCode[1][0] = p.fCode[1][0];
}

// Completes the picture that pictureHeader has just opened. extension() calls it only while
// expectPictureExtension_ is set, so pic_ and the last report entry belong to that picture.
void Checker::pictureCodingExtension(size_t offset, BitReader& r) {
    PictureInfo& p = pic_;
    p.codingExtension = true;
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t)
            p.fCode[s][t] = static_cast<int>(r.read(4));
    p.intraDcPrecision = static_cast<int>(r.read(2));
    p.pictureStructure = static_cast<int>(r.read(2));
    p.topFieldFirst = static_cast<int>(r.read(1));
    p.framePredFrameDct = static_cast<int>(r.read(1));
    p.concealment = static_cast<int>(r.read(1));
    p.qScaleType = static_cast<int>(r.read(1));
    p.intraVlcFormat = static_cast<int>(r.read(1));
    p.alternateScan = static_cast<int>(r.read(1));
    p.repeatFirstField = static_cast<int>(r.read(1));
    p.chroma420Type = static_cast<int>(r.read(1));
    p.progressiveFrame = static_cast<int>(r.read(1));
    const int composite = static_cast<int>(r.read(1));
    // The composite display fields total 20 bits and have no bearing on decoding.
    if (composite) r.skip(20);
    if (r.overrun()) error(format("%s: picture coding extension cut short", where(offset).c_str()));
    PictureReport& rep = report_.pictures.back();
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t)
            rep.fCode[s][t] = p.fCode[s][t];
    const std::string at = where(offset);
    for (int s = 0; s < 2; ++s) {
        for (int t = 0; t < 2; ++t) {
            const int f = p.fCode[s][t];
            if (f == 0 || (f > 9 && f != 15))
                error(format("%s: f_code[%d][%d] = %d is not allowed", at.c_str(), s, t, f));
            const bool mustBeUnused = (s == 1 && p.type != 3) || (s == 0 && p.type == 1 && !p.concealment);
            if (mustBeUnused && f != 15)
                error(format("%s: f_code[%d][%d] = %d in a direction this picture cannot use (must be 15)",
                             at.c_str(), s, t, f));
            // Legal only when no macroblock codes a forward vector, which the macroblocks then show.
            if (!mustBeUnused && s == 0 && p.type == 2 && f == 15)
                warning(format("%s: f_code[0][%d] = 15 in a P picture", at.c_str(), t));
            // The mask keeps the escape bit and the level but drops the profile, so this holds for
            // every profile at level 8. The horizontal limit is 8, the vertical 5.
            if (f != 15 && (seq_.profileAndLevel & 0x8F) == 0x08 && f > (t == 0 ? 8 : 5))
                error(format("%s: f_code[%d][%d] = %d beyond Main Level", at.c_str(), s, t, f));
        }
    }
    if (p.pictureStructure == 0) error(format("%s: picture_structure 0 is reserved", at.c_str()));
    // With progressive_sequence set there are no fields to order. top_field_first and
    // repeat_first_field together then tell how often the frame is shown, and the duration below
    // follows from them.
    if (seq_.progressiveSequence) {
        if (!p.progressiveFrame)
            error(format("%s: progressive_frame 0 in a progressive sequence", at.c_str()));
        if (p.pictureStructure != 3) error(format("%s: field picture in a progressive sequence", at.c_str()));
        if (!p.repeatFirstField && p.topFieldFirst)
            error(format("%s: top_field_first without repeat_first_field in a progressive sequence",
                         at.c_str()));
    }
    if (p.progressiveFrame && !p.framePredFrameDct)
        error(format("%s: progressive_frame without frame_pred_frame_dct", at.c_str()));
    if (p.pictureStructure != 3 && p.framePredFrameDct)
        error(format("%s: frame_pred_frame_dct in a field picture", at.c_str()));
    if (seq_.chromaFormat == 1 && p.chroma420Type != p.progressiveFrame)
        error(format("%s: chroma_420_type differs from progressive_frame", at.c_str()));
    if (!p.progressiveFrame && p.repeatFirstField && p.pictureStructure != 3)
        error(format("%s: repeat_first_field in a field picture", at.c_str()));
    // Counted in frame periods. A field picture lasts half a frame and a repeated field makes 1.5,
    // three fields. In a progressive sequence the whole frame is shown two or three times. runVbv
    // advances its decoding time by these values.
    double duration = 1.0;
    if (p.pictureStructure != 3)
        duration = 0.5;
    else if (p.repeatFirstField)
        duration = seq_.progressiveSequence ? (p.topFieldFirst ? 3.0 : 2.0) : 1.5;
    if (!duration_.empty()) duration_.back() = duration;
    // The field counts from 8 bits, so 3 stands for 11 bits. Mask 0x70 isolates the profile.
    if ((seq_.profileAndLevel & 0x70) == 0x40 && p.intraDcPrecision == 3)
        error(format("%s: intra_dc_precision 11 bits in Main Profile", at.c_str()));
}

// Parses one slice from its header to the trailing stuffing. A macroblock that fails leaves the
// bit position unknown, so the remaining slices of the picture are counted but no longer parsed.
void Checker::slice(size_t offset, int code, BitReader& r) {
    if (!inPicture_) {
        error(format("offset 0x%zx: slice outside a picture", offset));
        return;
    }
    PictureReport& rep = report_.pictures.back();
    // Counted before the early returns: the check for pictures without slices must see slices that
    // are not parsed, and the warnings below use it to appear once per picture.
    ++rep.slices;
    if (pictureBroken_ || !options_.parseMacroblocks) return;
    if (report_.mpegStandard == 2 && (pic_.pictureStructure != 3 || seq_.chromaFormat != 1)) {
        if (rep.slices == 1)
            warning(format("%s: field pictures and 4:2:2/4:4:4 macroblocks are not checked",
                           where(offset).c_str()));
        return;
    }
    if (pic_.type == 4) {
        if (rep.slices == 1)
            warning(format("%s: D picture macroblocks are not checked", where(offset).c_str()));
        return;
    }
    if (mbWidth_ == 0 || mbHeight_ == 0) {
        error(format("%s: slice of a picture without a size", where(offset).c_str()));
        pictureBroken_ = true;
        return;
    }
    int row = code - 1;
    // Start codes 01 to AF can number 175 rows, or 2800 lines. Taller pictures carry three more
    // row bits: code 02 with extension 1 is row 1 + 128 = 129, counted from 0.
    if (report_.mpegStandard == 2 && seq_.height > 2800) row += static_cast<int>(r.read(3)) << 7;
    // Keeps the addresses derived from the row inside covered_. This slice is dropped, but the
    // picture is not marked broken, so later slices are still parsed.
    if (row >= mbHeight_) {
        error(format("%s: slice_vertical_position %d beyond the picture", where(offset).c_str(), row + 1));
        return;
    }
    // Several slices in one row are legal, hence only a step back is an error.
    if (report_.mpegStandard == 2 && row < lastSliceRow_)
        error(format("%s: slice of row %d after row %d", where(offset).c_str(), row + 1, lastSliceRow_ + 1));
    lastSliceRow_ = row;
    int quant = static_cast<int>(r.read(5));
    if (quant == 0) error(format("%s: quantiser_scale_code 0 in a slice header", where(offset).c_str()));
    if (report_.mpegStandard == 2 && r.peek(1)) {
        r.skip(1 + 1 + 1 + 7);  // extra_bit_slice, intra_slice_flag, intra_slice, reserved
        while (r.read(1))
            r.skip(8);
    } else {
        while (r.read(1))
            r.skip(8);
    }
    // Slice start: predictors reset.
    std::fill(&pmv_[0][0][0], &pmv_[0][0][0] + 8, 0);
    // The middle of the DC range: 128 at 8 bits, 1024 at 11 bits.
    const int dcReset = 1 << (7 + (report_.mpegStandard == 2 ? pic_.intraDcPrecision : 0));
    dcPredictor_[0] = dcPredictor_[1] = dcPredictor_[2] = dcReset;
    previousType_ = 0;
    // One before the first macroblock of the row, so that an increment of 1 lands on it. With 45
    // columns, row 2 starts from 89 and reaches 90.
    int address = row * mbWidth_ - 1;
    bool first = true;
    const int total = mbWidth_ * mbHeight_;
    int lastAddress = -1;
    while (true) {
        if (!macroblock(r, address, quant, first, row)) {
            pictureBroken_ = true;
            return;
        }
        lastAddress = address;
        // 23 zero bits can only be the start of the next start code or the end of the data. The
        // reader supplies zeros past its end, so the slice also ends here when fewer than 23 bits
        // are left.
        if (r.peek(23) == 0) break;
        if (address >= total - 1) {
            error(format("%s: macroblocks beyond the end of the picture", where(offset).c_str()));
            pictureBroken_ = true;
            return;
        }
    }
    // Only zero bits may fill up the space to the next start code.
    while (r.bitsLeft() > 0) {
        if (r.read(1)) {
            error(format("%s: nonzero bits after the last macroblock of a slice", where(offset).c_str()));
            break;
        }
    }
    // An MPEG-2 slice must stay within its row; an MPEG-1 slice may run over several.
    if (report_.mpegStandard == 2 && lastAddress / mbWidth_ != row)
        error(format("%s: slice of row %d ends in row %d", where(offset).c_str(), row + 1,
                     lastAddress / mbWidth_ + 1));
}

// Parses one macroblock in bitstream order: address, type, modes, quantiser, vectors, pattern,
// blocks. On entry address is the previous macroblock of the slice, on return the one parsed. The
// predictors change as a decoder would change them, because the checks of later macroblocks depend
// on them.
bool Checker::macroblock(BitReader& r, int& address, int& quant, bool& first, int sliceRow) {
    PictureReport& rep = report_.pictures.back();
    const bool mpeg2 = report_.mpegStandard == 2;
    const std::string at = where(report_.pictures.back().offset);
    int increment = 0;
    int symbol = 0;
    while (true) {
        if (!vlc_.addressIncrement.decode(r, &symbol)) {
            error(format("%s: bad macroblock_address_increment after macroblock %d", at.c_str(), address));
            return false;
        }
        // Symbol 34 is the escape, which adds 33 and lets another code follow: an escape and then
        // 5 give 38. Symbol 35 is stuffing, which MPEG-1 allows and which adds nothing.
        if (symbol == 34) {
            increment += 33;
        } else if (symbol == 35) {
            if (mpeg2) {
                error(format("%s: macroblock_stuffing in an MPEG-2 stream", at.c_str()));
                return false;
            }
        } else {
            increment += symbol;
            break;
        }
    }
    const int newAddress = address + increment;
    const int total = mbWidth_ * mbHeight_;
    // Must precede the uses of covered_ below, which index by address.
    if (newAddress >= total) {
        error(format("%s: macroblock address %d beyond the picture", at.c_str(), newAddress));
        return false;
    }
    // In the first macroblock of a slice the increment only gives the starting column, so nothing
    // counts as skipped.
    if (!first && increment > 1) {
        const int skipped = increment - 1;
        if (pic_.type == 1) {
            error(format("%s: skipped macroblocks in an I picture", at.c_str()));
            return false;
        }
        // A skipped macroblock in a B picture repeats the prediction of the one before it, and an
        // intra macroblock has none to repeat.
        if (pic_.type == 3 && (previousType_ & annexB::kIntra)) {
            error(format("%s: skipped macroblock after an intra macroblock in a B picture", at.c_str()));
            return false;
        }
        if (mpeg2 && (address / mbWidth_ != newAddress / mbWidth_ || newAddress / mbWidth_ != sliceRow)) {
            error(format("%s: skipped macroblocks cross a row", at.c_str()));
        }
        rep.skippedMacroblocks += skipped;
        // Skipped macroblocks count as covered. From address 10 an increment of 3 leads to 13 and
        // marks 11 and 12.
        for (int a = address + 1; a < newAddress; ++a)
            covered_[static_cast<size_t>(a)]++;
        // A skipped macroblock in a P picture has a zero vector, which resets the predictors. In a
        // B picture they carry on.
        if (pic_.type == 2) std::fill(&pmv_[0][0][0], &pmv_[0][0][0] + 8, 0);
        const int dcReset = 1 << (7 + (mpeg2 ? pic_.intraDcPrecision : 0));
        dcPredictor_[0] = dcPredictor_[1] = dcPredictor_[2] = dcReset;
    }
    first = false;
    address = newAddress;
    // A count above zero means the place was already taken, by a coded or by a skipped macroblock.
    if (covered_[static_cast<size_t>(address)]++)
        error(format("%s: macroblock %d coded twice", at.c_str(), address));

    const VlcDecoder& typeTable = pic_.type == 1 ? vlc_.typeI : (pic_.type == 2 ? vlc_.typeP : vlc_.typeB);
    if (!typeTable.decode(r, &symbol)) {
        error(format("%s: bad macroblock_type at macroblock %d", at.c_str(), address));
        return false;
    }
    const unsigned type = static_cast<unsigned>(symbol);
    // Frame prediction is implied when frame_pred_frame_dct is set, as the field is then not in
    // the stream.
    int motionType = 2;  // frame
    int dctType = 0;
    if (mpeg2) {
        if ((type & (annexB::kMotionForward | annexB::kMotionBackward)) && !pic_.framePredFrameDct) {
            motionType = static_cast<int>(r.read(2));
            if (motionType == 0) {
                error(format("%s: frame_motion_type 0 at macroblock %d", at.c_str(), address));
                return false;
            }
        }
        // The value is not used, but its bit has to be consumed or the fields behind it would be
        // misread.
        if (!pic_.framePredFrameDct && (type & (annexB::kIntra | annexB::kPattern)))
            dctType = static_cast<int>(r.read(1));
    }
    (void)dctType;
    if (type & annexB::kQuant) {
        quant = static_cast<int>(r.read(5));
        if (quant == 0) error(format("%s: quantiser_scale_code 0 at macroblock %d", at.c_str(), address));
    }
    const int mbx = address % mbWidth_, mby = address / mbWidth_;
    if (type & annexB::kMotionForward) {
        if (!motionVectors(r, 0, motionType, mbx, mby)) return false;
    } else if ((type & annexB::kIntra) && mpeg2 && pic_.concealment) {
        // Concealment vectors carry no motion type of their own and are read as one frame vector.
        if (!motionVectors(r, 0, 2, mbx, mby)) return false;
    }
    if (type & annexB::kMotionBackward) {
        if (!motionVectors(r, 1, motionType, mbx, mby)) return false;
    }
    if ((type & annexB::kIntra) && mpeg2 && pic_.concealment) {
        if (!r.read(1))
            error(format("%s: concealment marker bit is 0 at macroblock %d", at.c_str(), address));
    }
    unsigned pattern = 0;
    if (type & annexB::kPattern) {
        if (!vlc_.codedBlockPattern.decode(r, &symbol)) {
            error(format("%s: bad coded_block_pattern at macroblock %d", at.c_str(), address));
            return false;
        }
        pattern = static_cast<unsigned>(symbol);
        if (pattern == 0 && !mpeg2)
            error(format("%s: coded_block_pattern 0 in an MPEG-1 stream", at.c_str()));
    }
    if (type & annexB::kIntra) {
        ++rep.intraMacroblocks;
        for (int b = 0; b < 6; ++b)
            if (!block(r, b, true, true)) return false;
    } else {
        // Bit 0x20 stands for block 0 and bit 0x01 for block 5. Pattern 0x24 codes blocks 0 and 3.
        // Intra macroblocks code all six and need no pattern.
        for (int b = 0; b < 6; ++b)
            if ((pattern & (0x20u >> b)) && !block(r, b, false, true)) return false;
    }
    // Predictor updates of the standard.
    if (!(type & annexB::kIntra)) {
        const int dcReset = 1 << (7 + (mpeg2 ? pic_.intraDcPrecision : 0));
        dcPredictor_[0] = dcPredictor_[1] = dcPredictor_[2] = dcReset;
    }
    // After an intra macroblock the vector predictors survive only if it carried concealment
    // vectors. A P macroblock without a forward vector uses the zero vector and resets them too.
    if (((type & annexB::kIntra) && !(mpeg2 && pic_.concealment)) ||
        (pic_.type == 2 && !(type & (annexB::kMotionForward | annexB::kIntra))))
        std::fill(&pmv_[0][0][0], &pmv_[0][0][0] + 8, 0);
    // The zero bits supplied past the end may decode as legal codes, so a finished macroblock is
    // still checked for having run out of data.
    if (r.overrun()) {
        error(format("%s: slice data cut short at macroblock %d", at.c_str(), address));
        return false;
    }
    ++rep.codedMacroblocks;
    previousType_ = type;
    previousMotionType_ = motionType;
    return true;
}

// Reads one vector difference, in the units the vector is coded in. The caller adds the predictor
// and wraps the sum; on failure delta is left unset.
bool Checker::motionVectorComponent(BitReader& r, int s, int t, int fCode, int* delta) {
    int code = 0;
    if (!vlc_.motionCode.decode(r, &code)) {
        error(format("%s: bad motion_code", where(report_.pictures.back().offset).c_str()));
        return false;
    }
    const int rSize = fCode - 1;
    int residual = 0;
    if (rSize > 0 && code != 0) residual = static_cast<int>(r.read(rSize));
    if (code == 0 || rSize == 0) {
        *delta = code;
    } else {
        // The code gives the coarse step and the residual the place within it. With fCode 3, rSize
        // is 2: code -4 and residual 1 give (3 << 2) + 1 + 1 = 14, so the difference is -14.
        const int magnitude = ((std::abs(code) - 1) << rSize) + residual + 1;
        *delta = code < 0 ? -magnitude : magnitude;
    }
    (void)s;
    (void)t;
    return true;
}

// Reads the vectors of one direction s and updates the predictors. A single vector is also checked
// against the edges of the reference picture.
bool Checker::motionVectors(BitReader& r, int s, int motionType, int mbx, int mby) {
    PictureReport& rep = report_.pictures.back();
    const bool mpeg2 = report_.mpegStandard == 2;
    // checkGopOrder reads this to tell whether a leading B picture used forward prediction.
    rep.directionUsed[s] = true;
    const std::string at = where(rep.offset);
    for (int t = 0; t < 2; ++t) {
        const int f = mpeg2 ? pic_.fCode[s][t] : pic_.fCode[s][0];
        // Ruled out before the shift by fCode - 1 below: 15 means unused and 0 would give a
        // negative shift.
        if (f == 15 || f == 0) {
            error(format("%s: f_code[%d][%d] = %d but %s vectors are coded", at.c_str(), s, t, f,
                         s == 0 ? "forward" : "backward"));
            return false;
        }
    }
    if (motionType == 3) {
        warning(format("%s: dual-prime vectors are not checked", at.c_str()));
        // The bits that follow cannot be interpreted, so the rest of the picture goes unparsed,
        // with a warning rather than an error.
        return false;
    }
    // Field prediction in a frame picture has two vectors, each with a bit that selects the field.
    const int count = (mpeg2 && motionType == 1) ? 2 : 1;
    for (int v = 0; v < count; ++v) {
        if (count == 2) r.skip(1);  // motion_vertical_field_select
        int vector[2] = {0, 0};
        for (int t = 0; t < 2; ++t) {
            const int fCode = mpeg2 ? pic_.fCode[s][t] : pic_.fCode[s][0];
            int delta = 0;
            if (!motionVectorComponent(r, s, t, fCode, &delta)) return false;
            const int f = 1 << (fCode - 1);
            const bool fieldVertical = count == 2 && t == 1;
            // Predictors are kept in frame units, while vertical field vectors count field lines,
            // so the value is halved here and doubled when stored. A stored 10 becomes 5; with a
            // difference of 2 the vector is 7 and 14 is stored.
            int predictor = fieldVertical ? pmv_[v][s][t] >> 1 : pmv_[v][s][t];
            const bool fullPel = !mpeg2 && pic_.fullPel[s];
            // Full-sample vectors are halved and doubled in the same way, as predictors are kept
            // in half samples.
            if (fullPel) predictor >>= 1;
            int value = predictor + delta;
            // Vectors wrap within -16f to 16f - 1. With f_code 2, f is 2 and the range -32 to 31:
            // predictor 30 plus difference 5 makes 35, which wraps to 35 - 64 = -29.
            if (value < -16 * f) value += 32 * f;
            if (value > 16 * f - 1) value -= 32 * f;
            if (fullPel) value *= 2;
            vector[t] = value;
            pmv_[v][s][t] = fieldVertical ? value * 2 : value;
        }
        if (count == 1) {
            // Copies the vector to the second predictor, so that a later macroblock with two field
            // vectors starts from it in both.
            pmv_[1][s][0] = pmv_[0][s][0];
            pmv_[1][s][1] = pmv_[0][s][1];
            // The prediction must lie inside the reference picture.
            const int width = mbWidth_ * 16, height = mbHeight_ * 16;
            // Positions are in half samples, so a macroblock spans 32. In a picture 22 macroblocks
            // wide, column 21 starts at 672 and ends at 704, the right edge; a horizontal vector
            // above 0 there points outside.
            const int x = mbx * 16 * 2 + vector[0], y = mby * 16 * 2 + vector[1];
            if (x < 0 || y < 0 || x + 32 > 2 * width || y + 32 > 2 * height)
                error(
                    format("%s: vector (%d, %d) at macroblock (%d, %d) points outside the reference picture",
                           at.c_str(), vector[0], vector[1], mbx, mby));
        }
    }
    return true;
}

// Parses one 8x8 block, index 0 to 3 for Y, 4 for Cb, 5 for Cr. Coefficients are not rebuilt; only
// their legality, the DC value and the scan position are followed.
bool Checker::block(BitReader& r, int index, bool intra, bool first) {
    const bool mpeg2 = report_.mpegStandard == 2;
    const std::string at = where(report_.pictures.back().offset);
    int position = 0;
    int symbol = 0;
    if (intra) {
        const bool chroma = index >= 4;
        const VlcDecoder& sizeTable = chroma ? vlc_.dcSizeChrominance : vlc_.dcSizeLuminance;
        if (!sizeTable.decode(r, &symbol)) {
            error(format("%s: bad dct_dc_size", at.c_str()));
            return false;
        }
        const int precision = mpeg2 ? pic_.intraDcPrecision : 0;
        if (symbol > 8 + precision) {
            error(format("%s: dct_dc_size %d beyond intra_dc_precision", at.c_str(), symbol));
            return false;
        }
        int differential = 0;
        if (symbol > 0) {
            const int bits = static_cast<int>(r.read(symbol));
            // A leading 1 marks a positive value; otherwise the bits are offset from the negative
            // end. With size 3, bits 101 give 5 and bits 010 give 2 - 8 + 1 = -5.
            differential = (bits >> (symbol - 1)) ? bits : bits - (1 << symbol) + 1;
        }
        const int component = index < 4 ? 0 : index - 3;
        dcPredictor_[component] += differential;
        const int maxDc = (1 << (8 + precision)) - 1;
        if (dcPredictor_[component] < 0 || dcPredictor_[component] > maxDc) {
            error(format("%s: intra DC %d out of range", at.c_str(), dcPredictor_[component]));
            return false;
        }
        // The DC value has taken scan position 0. Clearing first keeps intra blocks away from
        // tableZeroFirst.
        position = 1;
        first = false;
    }
    const VlcDecoder* table = &vlc_.tableZero;
    if (intra && mpeg2 && pic_.intraVlcFormat) table = &vlc_.tableOne;
    while (true) {
        // A coded non-intra block holds at least one coefficient, so its first code cannot be
        // end_of_block and has a table of its own.
        const VlcDecoder& use = (!intra && first) ? vlc_.tableZeroFirst : *table;
        if (!use.decode(r, &symbol)) {
            error(format("%s: bad DCT coefficient code", at.c_str()));
            return false;
        }
        first = false;
        if (symbol == -1) return true;  // end_of_block
        int run = 0, level = 0;
        if (symbol == -2) {
            run = static_cast<int>(r.read(6));
            if (mpeg2) {
                const int bits = static_cast<int>(r.read(12));
                // Turns 12 bits of two's complement into a signed level: 4095 becomes -1.
                level = bits >= 2048 ? bits - 4096 : bits;
                if (level == 0 || level == -2048) {
                    error(format("%s: escaped level %d is forbidden", at.c_str(), level));
                    return false;
                }
            } else {
                // MPEG-1 codes small levels in one byte of two's complement, so 250 is -6. The
                // bytes 0 and 128 announce a second byte for larger levels: 0 then 200 is 200, and
                // 128 then 56 is -200. A long form holding a level that fits the short one is an
                // error.
                const int bits = static_cast<int>(r.read(8));
                if (bits == 0) {
                    level = static_cast<int>(r.read(8));
                    if (level < 128) {
                        error(format("%s: MPEG-1 long escape with level %d", at.c_str(), level));
                        return false;
                    }
                } else if (bits == 128) {
                    level = static_cast<int>(r.read(8)) - 256;
                    if (level > -128) {
                        error(format("%s: MPEG-1 long escape with level %d", at.c_str(), level));
                        return false;
                    }
                } else {
                    level = bits >= 128 ? bits - 256 : bits;
                }
            }
        } else {
            // The tables pack run and level as run * 64 + level: 130 is run 2, level 2. The sign
            // follows as a separate bit.
            run = symbol / 64;
            level = symbol % 64;
            if (r.read(1)) level = -level;
        }
        (void)level;
        position += run;
        // position is the next free scan index, and the run moves it past zeros. After a
        // coefficient at 63 it is 64, so only end_of_block is accepted. The test must stay ahead
        // of the array access below.
        if (position > 63) {
            error(format("%s: DCT coefficients beyond position 63", at.c_str()));
            return false;
        }
        ++report_.levelsAtScanPosition[position];
        ++position;
        if (r.overrun()) {
            error(format("%s: block cut short", at.c_str()));
            return false;
        }
    }
}

// Reports macroblocks that no slice covered. run() calls it when the slices of a picture are over,
// while pic_ and covered_ still belong to that picture.
void Checker::endPicture() {
    if (!inPicture_) return;
    if (!pictureBroken_ && options_.parseMacroblocks && !covered_.empty()) {
        const bool checkedKind =
            !(report_.mpegStandard == 2 && (pic_.pictureStructure != 3 || seq_.chromaFormat != 1)) &&
            pic_.type != 4;
        // Slices of the other kinds are not parsed and leave covered_ at zero, which would make
        // the whole picture look missing.
        if (checkedKind) {
            size_t missing = 0;
            for (uint8_t c : covered_)
                missing += c == 0;
            if (missing) {
                const std::string text =
                    format("%s: %zu macroblocks lie in no slice", where(0).c_str(), missing);
                // A gap between slices fails an MPEG-2 stream but draws only a warning in MPEG-1.
                if (report_.mpegStandard == 2)
                    error(text);
                else
                    warning(text);
            }
        }
    }
}

void Checker::checkGopOrder() {
    // Cleared first, so that the early returns below leave the GOP closed as well.
    inGop_ = false;
    const size_t n = gopTemporalReferences_.size();
    if (n == 0) {
        error(format("GOP at offset 0x%zx holds no picture", report_.gops.back().offset));
        return;
    }
    const GopReport& gop = report_.gops.back();
    std::vector<int> seen(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int tr = gopTemporalReferences_[i];
        // The range is tested before seen is indexed. n values within 0 to n - 1 and without a
        // repeat must be a full set, so nothing further needs to be checked.
        if (tr < 0 || static_cast<size_t>(tr) >= n || seen[static_cast<size_t>(tr)]++) {
            error(format("GOP at offset 0x%zx: temporal references are not 0..%zu, each once", gop.offset,
                         n - 1));
            return;
        }
    }
    // Display order: B pictures lie between the anchors around them.
    int previousAnchor = -1, currentAnchor = -1;
    bool leadingB = false;
    for (size_t i = 0; i < n; ++i) {
        const int tr = gopTemporalReferences_[i];
        const int type = gopTypes_[i];
        if (type == 3) {
            if (currentAnchor < 0 || tr >= currentAnchor || tr <= previousAnchor) {
                error(format("GOP at offset 0x%zx: B picture with temporal reference %d out of display order",
                             gop.offset, tr));
                return;
            }
            // With one anchor so far, a B picture is displayed before it, and its forward
            // reference would lie in the previous GOP. A closed GOP rules that out.
            if (previousAnchor < 0) {
                leadingB = true;
                const PictureReport& p = report_.pictures[gopPictureIndex_[i]];
                if (gop.closedGop && p.directionUsed[0])
                    error(format("GOP at offset 0x%zx: closed GOP with a forward-predicted leading B picture",
                                 gop.offset));
            }
        } else {
            // Anchors are coded in display order, so their temporal references must rise.
            if (currentAnchor >= 0 && tr <= currentAnchor) {
                error(format(
                    "GOP at offset 0x%zx: anchor picture with temporal reference %d out of display order",
                    gop.offset, tr));
                return;
            }
            previousAnchor = currentAnchor;
            currentAnchor = tr;
        }
    }
    // A set broken_link already tells decoders that these B pictures cannot be shown correctly, so
    // the missing reference is then no error.
    if (leadingB && firstGop_ && !gop.closedGop && !gop.brokenLink)
        error(format(
            "GOP at offset 0x%zx: the first GOP of the stream is open, its leading B pictures refer to a "
            "picture before the stream",
            gop.offset));
    firstGop_ = false;
}

// Models the decoder buffer at constant bit rate. Bits arrive steadily from the first byte of a
// segment, and a picture leaves at once at its decoding time. This yields the vbv_delay each later
// picture should carry, as well as the overflow and underflow checks.
void Checker::runVbv() {
    const size_t n = report_.pictures.size();
    if (n == 0) return;
    const double rate = static_cast<double>(report_.bitRate);
    const double size = static_cast<double>(report_.vbvBufferSize);
    if (rate <= 0 || size <= 0) return;
    const int code = report_.frameRateCode >= 1 && report_.frameRateCode <= 8 ? report_.frameRateCode : 0;
    if (!code) return;
    double period = static_cast<double>(kRateDen[code]) / kRateNum[code];
    // The extension multiplies the picture rate by (n + 1) / (d + 1), so the period takes the
    // inverse.
    if (report_.mpegStandard == 2) period *= (seq_.frameRateExtD + 1.0) / (seq_.frameRateExtN + 1.0);

    // 0xFFFF marks variable bit rate, for which the constant arrival assumed below does not hold.
    size_t vbr = 0;
    for (const PictureReport& p : report_.pictures)
        vbr += p.vbvDelay == 0xFFFF;
    if (vbr && vbr != n) {
        error("vbv_delay is 0xFFFF in some pictures only");
        return;
    }
    if (vbr) {
        warning("vbv_delay 0xFFFF: the buffer model of constant bit rate is not checked");
        return;
    }
    const double tick = 1.0 / 90000.0;
    const double slack = rate * tick;  // vbv_delay is rounded to whole ticks
    // Seconds since the first byte of the segment began to arrive.
    double decodeTime = 0;
    double removed = 0;  // bits of the pictures decoded so far in this segment
    size_t segmentStart = 0;
    for (size_t i = 0; i < n; ++i) {
        PictureReport& p = report_.pictures[i];
        const size_t begin = pictureStart_[i];
        const size_t end = i + 1 < n ? pictureStart_[i + 1] : dataEnd_;
        // Includes the headers in front of the picture and stuffing behind it, up to the start of
        // the next picture's data.
        p.bits = static_cast<uint64_t>(end - begin) * 8;
        // Used only in the else branch. At a segment break segmentStart still names the old
        // segment here.
        const double startCodeArrival =
            static_cast<double>(startCodeEnd_[i] - pictureStart_[segmentStart]) * 8 / rate;
        if (i == 0 || segmentBreak_[i]) {
            segmentStart = i;
            removed = 0;
            // The first picture sets the clock: it is decoded its own vbv_delay after its start
            // code has arrived. There is nothing to compare that delay with, so the expected value
            // is the coded one.
            decodeTime =
                static_cast<double>(startCodeEnd_[i] - pictureStart_[i]) * 8 / rate + p.vbvDelay * tick;
            p.expectedVbvDelay = p.vbvDelay;
        } else {
            // The next picture is decoded when the previous one has been shown for its duration.
            decodeTime += period * duration_[i - 1];
            // The delay is the wait between start code and decoding, in 90 kHz ticks. At 25
            // pictures a second the decoding time moves by 3600 ticks; if the next start code
            // arrives 1800 ticks after the last, a delay of 9000 must grow to 10800.
            p.expectedVbvDelay = (decodeTime - startCodeArrival) * 90000.0;
            const double deviation = std::fabs(p.vbvDelay - p.expectedVbvDelay);
            report_.maxVbvDelayDeviation = std::max(report_.maxVbvDelayDeviation, deviation);
            if (deviation > options_.vbvDelayToleranceTicks)
                error(format("picture %zu: vbv_delay %d, the buffer model gives %.1f", i, p.vbvDelay,
                             p.expectedVbvDelay));
        }
        // The bits that arrive between the start code and the decoding must fit the buffer.
        if (p.vbvDelay * tick * rate > size + slack)
            error(format("picture %zu: vbv_delay %d is longer than the buffer can be filled in", i,
                         p.vbvDelay));
        const double segmentBits = static_cast<double>(dataEnd_ - pictureStart_[segmentStart]) * 8;
        // No more can arrive than the stream holds, so the occupancy falls near the end of the
        // data.
        const double arrived = std::min(rate * decodeTime, segmentBits);
        p.occupancyBeforeDecode = arrived - removed;
        report_.maxOccupancy = std::max(report_.maxOccupancy, p.occupancyBeforeDecode);
        if (p.occupancyBeforeDecode > size + slack)
            error(format("picture %zu: VBV overflow, %.0f bits in a buffer of %.0f", i,
                         p.occupancyBeforeDecode, size));
        // The bits up to the end of this picture, less those already removed. They must be in the
        // buffer at the decoding time.
        const double needed = static_cast<double>(end - pictureStart_[segmentStart]) * 8 - removed;
        if (p.occupancyBeforeDecode + slack < needed)
            error(
                format("picture %zu: VBV underflow, %.0f of its %.0f bits have arrived at its decoding time",
                       i, p.occupancyBeforeDecode, needed));
        removed += static_cast<double>(p.bits);
    }
}

}  // namespace

// Judges by the first start code alone, behind two or more zero bytes. A pack header, a system
// header or a packet makes it a system stream. Empty data or another leading byte gives false, and
// checkStream then treats the input as plain video.
bool isSystemStream(std::span<const uint8_t> data) {
    size_t i = 0;
    while (i < data.size() && data[i] == 0)
        ++i;
    if (i < 2 || i >= data.size() || data[i] != 1 || i + 1 >= data.size()) return false;
    const uint8_t code = data[i + 1];
    return code == 0xBA || code == 0xBB || (code >= 0xBC && code != 0xB3);
}

// Appends the payloads of the first video stream to video, which must not be null; error may be.
// After a failure video can hold the part gathered so far.
bool extractVideoStream(std::span<const uint8_t> data, std::vector<uint8_t>* video, std::string* error) {
    video->clear();
    int videoId = -1;
    size_t i = 0;
    const size_t n = data.size();
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    while (i + 4 <= n) {
        if (!(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)) {
            if (data[i] == 0) {  // zero stuffing between packs
                ++i;
                continue;
            }
            return fail(format("offset 0x%zx: no start code where a pack or packet should begin", i));
        }
        const uint8_t code = data[i + 3];
        if (code == 0xB9) {  // end code
            i += 4;
            continue;
        }
        if (code == 0xBA) {
            if (i + 5 > n) return fail("pack header cut short");
            if ((data[i + 4] & 0xC0) == 0x40) {
                if (i + 14 > n) return fail("pack header cut short");
                // Pack headers differ in length. The MPEG-2 form has 14 bytes plus the stuffing
                // counted in the low three bits of the last: 0xFB adds 3 and makes 17. The MPEG-1
                // form has 12 bytes.
                i += 14 + (data[i + 13] & 7);
            } else if ((data[i + 4] & 0xF0) == 0x20) {
                i += 12;
            } else {
                return fail(format("offset 0x%zx: unknown pack header", i));
            }
            continue;
        }
        // Codes below 0xBB other than the two handled above belong inside packets, so one here
        // means the packet structure is lost.
        if (code < 0xBB) return fail(format("offset 0x%zx: start code 0x%02X outside a packet", i, code));
        if (i + 6 > n) return fail("packet header cut short");
        const size_t length = static_cast<size_t>(data[i + 4]) << 8 | data[i + 5];
        const size_t payloadEnd = i + 6 + length;
        if (payloadEnd > n) return fail(format("offset 0x%zx: packet runs past the end of the stream", i));
        const bool isVideo = code >= 0xE0 && code <= 0xEF;
        // The first video packet fixes the stream to extract; packets of other streams are stepped
        // over.
        if (isVideo && videoId < 0) videoId = code;
        if (code == videoId) {
            size_t p = i + 6;
            if (p < payloadEnd && (data[p] & 0xC0) == 0x80) {  // MPEG-2 PES header
                if (p + 3 > payloadEnd) return fail("PES header cut short");
                // The third byte counts the optional header bytes behind it: with 5 there, the
                // payload starts 8 bytes after the header began.
                p += 3 + data[p + 2];
            } else {  // MPEG-1 packet header
                // The MPEG-1 header starts with stuffing bytes, then an optional two-byte buffer
                // size. One of three forms ends it: 5 bytes for one time stamp, 10 for two, or the
                // single byte 0x0F for none.
                while (p < payloadEnd && data[p] == 0xFF)
                    ++p;
                if (p < payloadEnd && (data[p] & 0xC0) == 0x40) p += 2;
                if (p < payloadEnd && (data[p] & 0xF0) == 0x20)
                    p += 5;
                else if (p < payloadEnd && (data[p] & 0xF0) == 0x30)
                    p += 10;
                else if (p < payloadEnd && data[p] == 0x0F)
                    p += 1;
                else
                    return fail(format("offset 0x%zx: bad packet header", i));
            }
            // The jumps above may pass the end of the packet, and the copy below needs its start
            // not to lie behind its end.
            if (p > payloadEnd) return fail(format("offset 0x%zx: packet header longer than the packet", i));
            video->insert(video->end(), data.begin() + static_cast<std::ptrdiff_t>(p),
                          data.begin() + static_cast<std::ptrdiff_t>(payloadEnd));
        }
        // Moving on by the packet length keeps start codes inside the payload from being taken for
        // system codes.
        i = payloadEnd;
    }
    if (videoId < 0) return fail("no video stream found");
    return true;
}

StreamReport checkStream(std::span<const uint8_t> data, const StreamCheckOptions& options) {
    StreamReport report;
    if (!VideoVlcDecoders::get().complete)
        report.errors.push_back("internal: the code tables are not prefix-free");
    // Declared at this level because es may refer to it until run() is done.
    std::vector<uint8_t> extracted;
    std::span<const uint8_t> es = data;
    if (isSystemStream(data)) {
        report.systemStream = true;
        std::string why;
        if (!extractVideoStream(data, &extracted, &why)) {
            // Without an elementary stream there is nothing to check, so the report ends with the
            // reason.
            report.errors.push_back(why);
            return report;
        }
        es = extracted;
    }
    Checker checker(es, options, report);
    checker.run();
    return report;
}

// Messages come first, then with verbose one line for each picture, and last a summary line
// whether or not there were errors.
std::string formatReport(const StreamReport& report, bool verbose) {
    std::string out;
    for (const std::string& e : report.errors)
        out += "error: " + e + "\n";
    for (const std::string& w : report.warnings)
        out += "warning: " + w + "\n";
    if (report.droppedMessages) out += format("(%zu more messages)\n", report.droppedMessages);
    if (verbose) {
        for (size_t i = 0; i < report.pictures.size(); ++i) {
            const PictureReport& p = report.pictures[i];
            // The casts match %llu on platforms where uint64_t is a different type from unsigned
            // long long. runVbv fills in the model, bits and occupancy values.
            out += format(
                "picture %zu: type %d tr %d vbv_delay %d (model %.1f) bits %llu occupancy %.0f f_code "
                "%d%d%d%d coded %d skipped %d intra %d\n",
                i, p.type, p.temporalReference, p.vbvDelay, p.expectedVbvDelay,
                static_cast<unsigned long long>(p.bits), p.occupancyBeforeDecode, p.fCode[0][0],
                p.fCode[0][1], p.fCode[1][0], p.fCode[1][1], p.codedMacroblocks, p.skippedMacroblocks,
                p.intraMacroblocks);
        }
    }
    out += format(
        "%s MPEG-%d %ux%u frame_rate_code %d bit rate %llu VBV %llu: %zu GOPs, %zu pictures, max "
        "occupancy %.0f, max vbv_delay deviation %.2f ticks: %s\n",
        report.systemStream ? "system" : "video", report.mpegStandard, report.width, report.height,
        report.frameRateCode, static_cast<unsigned long long>(report.bitRate),
        static_cast<unsigned long long>(report.vbvBufferSize), report.gops.size(), report.pictures.size(),
        report.maxOccupancy, report.maxVbvDelayDeviation, report.ok() ? "OK" : "FAILED");
    return out;
}
