// The stream checker judged against streams it did not make: ffmpeg's constant-bit-rate MPEG-2
// streams must pass, and the same streams broken by hand must fail for the reason broken.

#include <gtest/gtest.h>

#include <functional>

#include "StreamCheck.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

// Offsets index the vector that was scanned. Inserting or removing bytes makes them stale, and
// units has to be called again.
struct Unit {
    size_t offset;  // of the byte after the start code
    uint8_t code;
};

// Finds each 00 00 01 prefix that has a code byte after it. The bound is written as i + 3 < size
// because size - 3 would wrap for very short data. After a hit the scan goes on behind the code
// byte. For 00 00 01 B3 at the very start the unit is {4, 0xB3}; if the data ends there, the
// offset equals the size and nothing may be read at it.
std::vector<Unit> units(const std::vector<uint8_t>& data) {
    std::vector<Unit> out;
    for (size_t i = 0; i + 3 < data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            out.push_back({i + 4, data[i + 3]});
            i += 3;
        }
    return out;
}

// Reads n bits, highest first, starting bit bits after byte; bit may be more than 7. At most 32
// bits fit the result, and the range must lie inside data. With bit 10 and n 3 it takes the bits
// of value 32, 16 and 8 in the second byte.
uint32_t getBits(const std::vector<uint8_t>& data, size_t byte, int bit, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const size_t at = byte * 8 + static_cast<size_t>(bit + i);
        v = (v << 1) | ((data[at / 8] >> (7 - at % 8)) & 1u);
    }
    return v;
}

// The counterpart of getBits, with the same addressing. Only the low n bits of value are used, and
// the neighbouring bits keep their values.
void setBits(std::vector<uint8_t>& data, size_t byte, int bit, int n, uint32_t value) {
    for (int i = 0; i < n; ++i) {
        const size_t at = byte * 8 + static_cast<size_t>(bit + i);
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (at % 8));
        if ((value >> (n - 1 - i)) & 1u)
            data[at / 8] |= mask;
        else
            data[at / 8] &= static_cast<uint8_t>(~mask);
    }
}

// The n-th picture header and, for MPEG-2, its coding extension.
struct PictureUnits {
    size_t header;
    // 0 if no extension follows. A real offset is at least 4, so the two cannot be confused.
    size_t extension;
    // 1 for I, 2 for P and 3 for B pictures.
    int type;
};

// The list is in coding order, not display order. The type is the 3 bits after the 10-bit temporal
// reference.
std::vector<PictureUnits> pictures(const std::vector<uint8_t>& data) {
    std::vector<PictureUnits> out;
    const std::vector<Unit> all = units(data);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].code != 0x00) continue;
        PictureUnits p{all[i].offset, 0, static_cast<int>(getBits(data, all[i].offset, 10, 3))};
        // Only the unit right after the header counts. In MPEG-2 that is the picture coding
        // extension; MPEG-1 has none.
        if (i + 1 < all.size() && all[i + 1].code == 0xB5) p.extension = all[i + 1].offset;
        out.push_back(p);
    }
    return out;
}

class StreamCheckValidation : public ::testing::Test {
  protected:
    // Encoding is slow, so the streams are made once and shared by the tests, which must copy them
    // before changing anything. If ffmpeg fails, the pointers stay null and the tests stop at
    // their ASSERT_NE.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        const std::string es = dir_->file("cbr.m2v"), ps = dir_->file("cbr.mpg");
        // Equal minimum, maximum and target rates make the rate constant. 1835008 bits is 112
        // units of 16384, the unit in which a sequence header gives its buffer size.
        const std::string encode =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=size=720x480:rate=30000/1001 "
            "-t 3 -c:v mpeg2video -b:v 6M -minrate 6M -maxrate 6M -bufsize 1835008 -g 15 -bf 2 -f "
            "mpeg2video " +
            es;
        if (testsupport::run(encode).ok()) elementary_ = new std::vector<uint8_t>(testsupport::readBytes(es));
        if (testsupport::run("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + es + " -c copy -f vob " +
                             ps)
                .ok())
            program_ = new std::vector<uint8_t>(testsupport::readBytes(ps));
    }
    static void TearDownTestSuite() {
        delete elementary_;
        delete program_;
        delete dir_;
        // Back to null, so that a repeated run of the suite cannot mistake deleted streams for new
        // ones.
        elementary_ = program_ = nullptr;
        dir_ = nullptr;
    }
    static testsupport::TempDir* dir_;
    static std::vector<uint8_t>* elementary_;
    static std::vector<uint8_t>* program_;
};

testsupport::TempDir* StreamCheckValidation::dir_ = nullptr;
std::vector<uint8_t>* StreamCheckValidation::elementary_ = nullptr;
std::vector<uint8_t>* StreamCheckValidation::program_ = nullptr;

TEST_F(StreamCheckValidation, FfmpegConstantBitRateStreamsPass) {
    ASSERT_NE(elementary_, nullptr);
    const StreamReport report = checkStream(*elementary_);
    EXPECT_TRUE(report.ok()) << formatReport(report, false);
    EXPECT_EQ(report.mpegStandard, 2);
    EXPECT_EQ(report.pictures.size(), 90u);
    EXPECT_EQ(report.bitRate, 6000000u);
    EXPECT_EQ(report.vbvBufferSize, 1835008u);
    // The lower bound shows that the buffer model really ran and filled; an occupancy stuck at 0
    // would satisfy the upper bound too.
    EXPECT_GT(report.maxOccupancy, 1000000.0);
    EXPECT_LE(report.maxOccupancy, 1835008.0);
    EXPECT_LE(report.maxVbvDelayDeviation, 2.0);
    int predicted = 0;
    for (const PictureReport& p : report.pictures)
        predicted += p.type != 1 && p.codedMacroblocks > 0;
    EXPECT_GT(predicted, 70);  // the macroblocks of the predicted pictures were parsed

    ASSERT_NE(program_, nullptr);
    // The video was copied into the program stream without coding it again, so unpacking must give
    // the same 90 pictures.
    const StreamReport fromProgram = checkStream(*program_);
    EXPECT_TRUE(fromProgram.ok()) << formatReport(fromProgram, false);
    EXPECT_TRUE(fromProgram.systemStream);
    EXPECT_EQ(fromProgram.pictures.size(), 90u);
}

TEST_F(StreamCheckValidation, StreamsBrokenByHandFail) {
    ASSERT_NE(elementary_, nullptr);
    struct Breakage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* expected;  // part of the first error that must appear
    };
    // skip counts down only on pictures of the wanted type, because && evaluates it last; skip 1
    // gives the second one. The callers change the coding extension, where a 4-bit identifier
    // comes first, the forward horizontal f_code is at bit 4 and the backward one at bit 12. The
    // value 15 marks a direction as unused.
    auto firstOfType = [](const std::vector<uint8_t>& d, int type, size_t skip = 0) {
        for (const PictureUnits& p : pictures(d))
            if (p.type == type && skip-- == 0) return p;
        return PictureUnits{0, 0, 0};
    };
    const Breakage breakages[] = {
        {"a smaller buffer overflows",
         [](std::vector<uint8_t>& d) {
             // The low 10 bits of the buffer size follow 51 bits of size, aspect, rate and marker
             // fields. 70 * 16384 = 1146880, down from 112 units. Every sequence header is
             // changed, so that repeated ones still agree.
             for (const Unit& u : units(d))
                 if (u.code == 0xB3) setBits(d, u.offset, 51, 10, 70);  // 1146880 bits
         },
         "VBV overflow"},
        {"one vbv_delay off by 40 ticks",
         [](std::vector<uint8_t>& d) {
             // vbv_delay is the 16 bits after the temporal reference and type. It counts a 90 kHz
             // clock, so 40 ticks are about 0.44 ms.
             const PictureUnits p = pictures(d)[20];
             setBits(d, p.header, 13, 16, getBits(d, p.header, 13, 16) + 40);
         },
         "vbv_delay"},
        {"a picture grown by stuffing underflows",
         [](std::vector<uint8_t>& d) {
             // The header offset lies behind the 4-byte start code, so the zeros go in front of
             // that code and count towards picture 30. They add 1.6 million bits, about eight
             // picture periods at 6 Mbit/s. All later offsets move.
             const size_t at = pictures(d)[31].header - 4;
             d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), 200000, 0);
         },
         "VBV underflow"},
        {"f_code 15 in the forward direction of a P picture",
         [&](std::vector<uint8_t>& d) { setBits(d, firstOfType(d, 2).extension, 4, 4, 15); },
         "f_code[0][0] = 15"},
        {"f_code 15 in the backward direction of a B picture that uses it",
         [&](std::vector<uint8_t>& d) { setBits(d, firstOfType(d, 3).extension, 12, 4, 15); },
         "backward vectors are coded"},
        {"a backward f_code in a P picture",
         [&](std::vector<uint8_t>& d) { setBits(d, firstOfType(d, 2, 1).extension, 12, 4, 3); },
         "must be 15"},
        {"a repeated temporal reference",
         [](std::vector<uint8_t>& d) {
             // Two neighbours in coding order then carry the same 10-bit number.
             const std::vector<PictureUnits> p = pictures(d);
             setBits(d, p[2].header, 0, 10, getBits(d, p[3].header, 0, 10));
         },
         "temporal reference"},
        {"a GOP header marker bit of 0",
         [](std::vector<uint8_t>& d) {
             // In a GOP header the marker sits at bit 12, between the minutes and the seconds of
             // the time code. One header is enough, so the loop stops there.
             for (const Unit& u : units(d))
                 if (u.code == 0xB8) {
                     setBits(d, u.offset, 12, 1, 0);
                     break;
                 }
         },
         "marker bit"},
        {"a time code that jumps",
         [](std::vector<uint8_t>& d) {
             // n counts only GOP headers, so this changes the third. The seconds are the 6 bits
             // from bit 13; in a stream of 3 s adding one cannot carry into the minutes.
             int n = 0;
             for (const Unit& u : units(d))
                 if (u.code == 0xB8 && n++ == 2) setBits(d, u.offset, 13, 6, getBits(d, u.offset, 13, 6) + 1);
         },
         "time code"},
        {"an open GOP marked closed",
         [](std::vector<uint8_t>& d) {
             // The flag is the bit after the 25-bit time code. The second GOP is taken because the
             // first has no earlier pictures to refer to.
             int n = 0;
             for (const Unit& u : units(d))
                 if (u.code == 0xB8 && n++ == 1) setBits(d, u.offset, 25, 1, 1);
         },
         "closed GOP"},
        {"a sequence extension marker of 0",
         [](std::vector<uint8_t>& d) {
             // 0xB5 starts every kind of extension; the identifier 1 in the first 4 bits picks out
             // the sequence extension, whose marker is at bit 31.
             for (const Unit& u : units(d))
                 if (u.code == 0xB5 && getBits(d, u.offset, 0, 4) == 1) {
                     setBits(d, u.offset, 31, 1, 0);
                     break;
                 }
         },
         "marker bit"},
    };
    for (const Breakage& b : breakages) {
        // Each breakage starts from an intact copy, so the faults do not add up.
        std::vector<uint8_t> broken = *elementary_;
        b.apply(broken);
        const StreamReport report = checkStream(broken);
        EXPECT_FALSE(report.ok()) << b.name;
        if (std::getenv("TVS_DEBUG_BLOCKS"))
            std::fprintf(stderr, "%s: %s\n", b.name, report.errors.empty() ? "" : report.errors[0].c_str());
        // One change can lead to several errors, so the expected text may be in any of them.
        bool found = false;
        for (const std::string& e : report.errors)
            found = found || e.find(b.expected) != std::string::npos;
        EXPECT_TRUE(found) << b.name << ": no error about \"" << b.expected << "\" in\n"
                           << formatReport(report, false);
    }
}

TEST(StreamCheck, ReadsMpeg1SystemStreams) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string es = dir.file("m1.m1v"), sys = dir.file("m1.mpg");
    ASSERT_TRUE(testsupport::run(
                    "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                    "testsrc2=size=352x240:rate=30000/1001 -t 2 -c:v mpeg1video -b:v 1150k -minrate 1150k "
                    "-maxrate 1150k -bufsize 327680 -bf 2 -f mpeg1video " +
                    es + " && ffmpeg -nostdin -hide_banner -loglevel error -y -i " + es +
                    " -c copy -f mpeg " + sys)
                    .ok());
    // The syntax of every header and macroblock; ffmpeg's own buffer model is not judged here.
    StreamCheckOptions options;
    // With the buffer check off, only syntax and counts decide whether the report is ok.
    options.checkVbv = false;
    const StreamReport report = checkStream(testsupport::readBytes(sys), options);
    EXPECT_TRUE(report.ok()) << formatReport(report, false);
    EXPECT_TRUE(report.systemStream);
    EXPECT_EQ(report.mpegStandard, 1);
    EXPECT_EQ(report.pictures.size(), 60u);
    // A 352x240 picture has 22 * 15 = 330 macroblocks. An average above 100 shows that the
    // pictures were parsed down to that level, not just counted by their headers.
    int coded = 0;
    for (const PictureReport& p : report.pictures)
        coded += p.codedMacroblocks;
    EXPECT_GT(coded, 60 * 100);
}

TEST(StreamCheck, RejectsWhatIsNotAVideoStream) {
    const std::vector<uint8_t> empty;
    EXPECT_FALSE(checkStream(empty).ok());
    // A sequence header start code with a single byte after it, far too short for the fields of
    // the header.
    const std::vector<uint8_t> noise = {1, 2, 3, 0, 0, 1, 0xB3, 9};
    EXPECT_FALSE(checkStream(noise).ok());
    // A pack header that runs past the end is refused, not read beyond.
    const std::vector<uint8_t> cut = {0, 0, 1, 0xBA, 0x44, 0, 4};
    EXPECT_FALSE(checkStream(cut).ok());
    // A video packet that claims 0xFFFF = 65535 bytes while only two follow the length field.
    const std::vector<uint8_t> packet = {0, 0, 1, 0xE0, 0xFF, 0xFF, 0x80, 0x80};
    EXPECT_FALSE(checkStream(packet).ok());
}

}  // namespace
