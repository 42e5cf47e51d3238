/*
 * Checks what SetConfig of the top object accepts, refuses, derives and stores, with fake stages
 * in place of the coders and no run started. Each test changes a few fields of a good parameter
 * set, passes it through one helper and reads the outcome back through Configuration(), the
 * getters and the library-wide fdctMode. The fixture gives each test a new factory and top object,
 * but fdctMode outlives both, so the tests that check it set it themselves first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CRealtimeMpeg/CRealtimeMpeg.h"
#include "FakeStages.h"
#include "api/libraryOptions.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"

using namespace quenmark;

namespace {

// The fifteen parameters of a configuration call, with a good default for each.
struct Params {
    // These values must be accepted as they stand, since a case changes one or two fields and puts
    // the outcome down to them. Setting doubleLine to 1 needs a lower height as well: 240 is
    // accepted, 241 is refused.
    uint32_t mpeg = 2, type = 1, lines = 525, width = 720, height = 480, fourcc = 0, vbitrate = 4000000,
             abitrate = 224000, arate = 48000, dct = 0, quant = 0, search = 2, searchParam = 4,
             doubleLine = 0, fdct = 0;
};

// Returns 1 for accepted and 0 for refused. All the arguments are uint32_t, so two swapped ones
// would still compile and show up just in the values checked.
uint32_t apply(CRealtimeMpeg& top, const Params& p) {
    return top.SetConfig(p.mpeg, p.type, p.lines, p.width, p.height, p.fourcc, p.vbitrate, p.abitrate,
                         p.arate, p.dct, p.quant, p.search, p.searchParam, p.doubleLine, p.fdct);
}

struct RefusalCase {
    const char* what;
    Params params;
};

// Starts from fresh defaults, so no case sees the change of another. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture anything.
Params with(void (*change)(Params&)) {
    Params p;
    change(p);
    return p;
}

class SetConfig : public ::testing::Test {
  protected:
    // Declared before top, which is constructed from it and is therefore destroyed before it.
    fake::Factory stages;
    CRealtimeMpeg top{stages};
};

TEST_F(SetConfig, RefusedParametersChangeNothing) {
    // Each case has a single ground for refusal, often one step outside a limit: 599999 and
    // 15000001 enclose the accepted range of 600000 to 15000000. 241 lines would double to 482,
    // while 240 double to the accepted 480.
    const RefusalCase cases[] = {
        {"mpeg 0", with([](Params& p) { p.mpeg = 0; })},
        {"mpeg 3", with([](Params& p) { p.mpeg = 3; })},
        {"type 0", with([](Params& p) { p.type = 0; })},
        {"type 4", with([](Params& p) { p.type = 4; })},
        {"lines 524", with([](Params& p) { p.lines = 524; })},
        {"lines 0", with([](Params& p) { p.lines = 0; })},
        {"video 599999", with([](Params& p) { p.vbitrate = 599999; })},
        {"video 15000001", with([](Params& p) { p.vbitrate = 15000001; })},
        {"doubleLine 2", with([](Params& p) { p.doubleLine = 2; })},
        {"doubleLine with 241 lines", with([](Params& p) { p.doubleLine = 1, p.height = 241; })},
        {"fdct 2", with([](Params& p) { p.fdct = 2; })},
        {"audio 0 (free format)", with([](Params& p) { p.abitrate = 0; })},
        {"audio 40000 (Layer III only)", with([](Params& p) { p.abitrate = 40000; })},
        {"audio 224001", with([](Params& p) { p.abitrate = 224001; })},
        {"audio 448000 (Layer I only)", with([](Params& p) { p.abitrate = 448000; })},
        {"sampling 22050", with([](Params& p) { p.arate = 22050; })},
        {"sampling 0", with([](Params& p) { p.arate = 0; })},
    };
    // Differs from the defaults in standard, lines and video rate, so a refused call that stored
    // part of its own values would change the configuration and be noticed.
    Params good;
    good.mpeg = 1;
    good.lines = 625;
    good.vbitrate = 1150000;
    ASSERT_EQ(apply(top, good), 1u);
    // Has to follow the accepted call, because that call empties both paths.
    top.SetFilenames("/tmp/out.mpg", "/tmp/log.txt");
    fdctMode = 0;
    // A copy, since Configuration() refers to the live object and would otherwise be compared with
    // itself.
    const EncoderConfiguration before = top.Configuration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Params p = c.params;
        // The default 0 becomes 1 to differ from the 0 stored before the loop. The case with 2
        // keeps its value, which is its one ground for refusal.
        p.fdct = p.fdct == 0 ? 1 : p.fdct;  // a refusal must not leak fdctMode either
        EXPECT_EQ(apply(top, p), 0u);
        EXPECT_EQ(std::memcmp(&before, &top.Configuration(), sizeof before), 0);
        EXPECT_STREQ(top.OutputPath(), "/tmp/out.mpg");
        EXPECT_STREQ(top.LogPathName(), "/tmp/log.txt");
        EXPECT_EQ(top.MpegStandard(), 1u);
        EXPECT_EQ(fdctMode.load(), 0u);
    }
}

TEST_F(SetConfig, BoundsAndTablesAreAccepted) {
    // The indices are positions in the audio tables, not rates: 224000 is entry 11 and 256000
    // entry 12. The sampling rates are not in ascending order: 44100 is 0, 48000 is 1 and 32000 is
    // 2.
    struct Accepted {
        const char* what;
        Params params;
        uint32_t audioIndex, samplingIndex;
    } cases[] = {
        {"video 600000", with([](Params& p) { p.vbitrate = 600000; }), 11, 1},
        {"video 15000000", with([](Params& p) { p.vbitrate = 15000000; }), 11, 1},
        {"audio 32000 at 44100", with([](Params& p) { p.abitrate = 32000, p.arate = 44100; }), 1, 0},
        {"audio 384000 at 32000", with([](Params& p) { p.abitrate = 384000, p.arate = 32000; }), 14, 2},
        {"audio 56000", with([](Params& p) { p.abitrate = 56000; }), 3, 1},
        {"audio 224000", with([](Params& p) { p.abitrate = 224000; }), 11, 1},
        {"audio 256000", with([](Params& p) { p.abitrate = 256000; }), 12, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(apply(top, c.params), 1u);
        EXPECT_EQ(top.Configuration().video.bitRate, c.params.vbitrate);
        EXPECT_EQ(top.Configuration().audioBitRateIndex, c.audioIndex);
        EXPECT_EQ(top.Configuration().audioSamplingIndex, c.samplingIndex);
    }
}

TEST_F(SetConfig, VbvBandsFollowTheVideoBitRate) {
    // Each band appears with its first and last rate, so a limit moved by 1 bit/s fails: 1856000
    // still gets 327680, 1856001 gets 1343488. The low mark is the size minus 1 and is the larger
    // of the two marks. The start value is the size minus 16385, as in 327680 - 16385 = 311295,
    // except from 3000000 to 4000000, where it is 999423.
    struct Band {
        uint32_t rate, size, low, high, start;
    } bands[] = {
        {600000, 327680, 327679, 16384, 311295},     {1856000, 327680, 327679, 16384, 311295},
        {1856001, 1343488, 1343487, 81920, 1327103}, {2999999, 1343488, 1343487, 81920, 1327103},
        {3000000, 1835008, 1835007, 98304, 999423},  {4000000, 1835008, 1835007, 98304, 999423},
        {4000001, 1835008, 1835007, 98304, 1818623}, {15000000, 1835008, 1835007, 98304, 1818623},
    };
    for (const auto& b : bands) {
        SCOPED_TRACE(b.rate);
        Params p;
        p.vbitrate = b.rate;
        ASSERT_EQ(apply(top, p), 1u);
        const auto& c = top.Configuration();
        EXPECT_EQ(c.video.vbvBufferSize, b.size);
        EXPECT_EQ(c.video.vbvLowWaterMark, b.low);
        EXPECT_EQ(c.video.vbvHighWaterMark, b.high);
        EXPECT_EQ(c.video.vbvStartValue, b.start);
        EXPECT_EQ(c.video.vbvTarget, 0u);
    }
}

TEST_F(SetConfig, DerivedValuesOfEachStandardAndVideoMode) {
    // Group length and frame rate follow the line count alone, while the period and the protection
    // bit follow the standard alone. The aspect code needs both: it is 2 for MPEG-2, but 12 or 8
    // for MPEG-1. Both group lengths are multiples of GOP_M, which is 3.
    struct Mode {
        uint32_t mpeg, lines;
        uint32_t gopN, frameRateCode, aspect, period, protection;
    } modes[] = {
        {2, 525, 15, 4, 2, 1, 0},
        {2, 625, 12, 3, 2, 1, 0},
        {1, 525, 15, 4, 12, 5, 1},
        {1, 625, 12, 3, 8, 5, 1},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(testing::Message() << "MPEG-" << m.mpeg << " " << m.lines << " lines");
        Params p;
        p.mpeg = m.mpeg;
        p.lines = m.lines;
        // From here on the values differ from the defaults, so the checks can tell a value passed
        // through from one left alone, such as quant 7 against 0.
        p.type = 2;
        p.width = 352;
        p.height = 240;
        p.fourcc = 0x30323449;
        p.quant = 7;
        p.search = 3;
        p.searchParam = 9;
        ASSERT_EQ(apply(top, p), 1u);
        const auto& c = top.Configuration();
        EXPECT_EQ(c.GOP_M, 3u);
        EXPECT_EQ(c.GOP_N, m.gopN);
        EXPECT_EQ(c.GOP_SIZE, m.gopN);
        EXPECT_EQ(c.video.frameRateCode, m.frameRateCode);
        EXPECT_EQ(c.video.aspectRatioCode, m.aspect);
        EXPECT_EQ(c.sequenceHeaderPeriod, m.period);
        EXPECT_EQ(c.audioProtectionBit, m.protection);
        EXPECT_EQ(c.streamType, 2u);
        EXPECT_EQ(c.pictureWidth, 352u);
        EXPECT_EQ(c.pictureHeight, 240u);
        EXPECT_EQ(c.inputFourcc, 0x30323449u);
        EXPECT_EQ(c.video.fixedQuantiser, 7u);
        EXPECT_EQ(c.video.lookAheadPictures, 3u);
        EXPECT_EQ(c.video.topFieldFirst, 0u);
        EXPECT_EQ(c.video.upperBitRate, 0u);
        EXPECT_EQ(c.video.dropFrameFlag, 0u);
        EXPECT_EQ(c.video.mpeg1PictureOption1 | c.video.mpeg1PictureOption2, 0u);
        EXPECT_EQ(c.video.intraDcPrecision, 8u);
        EXPECT_EQ(c.video.intraVlcFormat, 0u);
        EXPECT_EQ(c.video.intraMatrixSelection | c.video.nonIntraMatrixSelection, 0u);
        EXPECT_EQ(c.audioMode, 0u);
        EXPECT_EQ(c.doubleLine, 0u);
        EXPECT_EQ(top.SearchMethod(), 3u);
        EXPECT_EQ(top.SearchParameter(), 9u);
        EXPECT_EQ(top.MpegStandard(), m.mpeg);
    }
}

TEST_F(SetConfig, DoubleLineCodesTwiceThePushedHeight) {
    Params p;
    p.doubleLine = 1;
    p.height = 240;
    ASSERT_EQ(apply(top, p), 1u);
    // The stored height is the coded one, so code that needs the pushed height has to take
    // doubleLine into account.
    EXPECT_EQ(top.Configuration().pictureHeight, 480u);
    EXPECT_EQ(top.Configuration().doubleLine, 1u);
}

TEST_F(SetConfig, ReducedCodingOnlyWithMpeg2) {
    Params p;
    // With MPEG-1 the request is accepted but dropped, so the caller learns of it from DctMode()
    // and not from the result.
    p.dct = 1;
    p.mpeg = 1;
    ASSERT_EQ(apply(top, p), 1u);
    EXPECT_EQ(top.DctMode(), 0u);
    p.mpeg = 2;
    // A value above 1 is not refused but stored as 1.
    p.dct = 5;
    ASSERT_EQ(apply(top, p), 1u);
    EXPECT_EQ(top.DctMode(), 1u);
    p.dct = 0;
    ASSERT_EQ(apply(top, p), 1u);
    EXPECT_EQ(top.DctMode(), 0u);
}

TEST_F(SetConfig, FdctModeIsLibraryWide) {
    Params p;
    p.fdct = 1;
    ASSERT_EQ(apply(top, p), 1u);
    EXPECT_EQ(fdctMode.load(), 1u);
    // Shows that 0 is written too, and leaves the shared variable at 0 for the tests that follow.
    p.fdct = 0;
    ASSERT_EQ(apply(top, p), 1u);
    EXPECT_EQ(fdctMode.load(), 0u);
}

TEST_F(SetConfig, EmptiesBothPathsSetBefore) {
    top.SetFilenames("/tmp/a.mpg", "/tmp/a.log");
    ASSERT_EQ(apply(top, Params{}), 1u);
    EXPECT_STREQ(top.OutputPath(), "");
    EXPECT_STREQ(top.LogPathName(), "");
    // A null log path reads back as an empty string.
    top.SetFilenames("/tmp/b.mpg", nullptr);
    EXPECT_STREQ(top.OutputPath(), "/tmp/b.mpg");
    EXPECT_STREQ(top.LogPathName(), "");
}

TEST_F(SetConfig, PathsThatDoNotFitAreRefusedWhole) {
    platform::MessageRecorder boxes;
    // 259 characters and the terminating zero make 260. Each path is judged by itself: one that is
    // too long is stored as empty, not cut short, and the other is still taken.
    const std::string fits(259, 'a'), tooLong(260, 'b');
    top.SetFilenames(fits.c_str(), tooLong.c_str());
    EXPECT_EQ(std::string(top.OutputPath()), fits);
    EXPECT_STREQ(top.LogPathName(), "");
    // The output path still holds the 259 characters of the first call, so this also shows that a
    // refused path clears the earlier one.
    top.SetFilenames(tooLong.c_str(), "/tmp/x.log");
    EXPECT_STREQ(top.OutputPath(), "");
    EXPECT_STREQ(top.LogPathName(), "/tmp/x.log");
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Realtime MPEG Encoder Module");
    EXPECT_EQ(shown[0].text, "The log file path is too long (260 characters, at most 259 are allowed).");
    EXPECT_EQ(shown[1].text, "The output path is too long (260 characters, at most 259 are allowed).");
}

// Before the first accepted call the configuration already holds usable defaults, so
// MpegStandard() being 0 is what tells that nothing has been accepted yet.
TEST(SetConfigBeforeAny, StandardIsUnsetUntilAccepted) {
    fake::Factory stages;
    CRealtimeMpeg top(stages);
    EXPECT_EQ(top.MpegStandard(), 0u);
    EXPECT_EQ(top.DctMode(), 0u);
    EXPECT_EQ(top.Configuration().video.aspectRatioCode, 2u);  // the MPEG-2 defaults, 525 lines
    EXPECT_EQ(top.Configuration().GOP_N, 15u);
}

}  // namespace
