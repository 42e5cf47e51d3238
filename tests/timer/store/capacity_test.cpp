// The capacity check on a fake free space: the reserve, the data rates, the other recordings of
// both sources, and every reason it cannot answer.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "calendrix.h"

using namespace calendrixtest;

namespace {

// Bytes per second: kilobits times 1000 / 8, plus a fixed 28000. 4000 kbps gives 528000, so an
// hour takes 1,900,800,000 bytes.
constexpr int64_t rate(int64_t kbps) {
    return kbps * 125 + 28000;
}

class Capacity : public StoreTest {
  protected:
    // The smallest free space that holds `bytes` above the reserve.
    void holdExactly(int64_t bytes) { free = GiB + static_cast<uint64_t>(bytes); }
    // An error of 0 demands a true answer, any other a false one. The query has to come first, as
    // the second line reads the error it left.
    void expect(int seconds, int quality, int error, const char* what) {
        EXPECT_EQ(QOR_EPGQueryCapacity(seconds, quality), error == 0) << what;
        EXPECT_EQ(QOR_EPGGetLastError(0), error) << what;
    }
};

TEST_F(Capacity, OneHourOfQuality4On1GiBAnd100MBIsRefused) {
    free = GiB + 100'000'000;
    expect(3600, 4, 1, "1.9e9 bytes on 1e8");
    EXPECT_EQ(askedPath, "/srv/recordings");
}

TEST_F(Capacity, TheRecordingMustFitAboveTheReserveToTheByte) {
    struct Case {
        const char* what;
        int quality;
        int64_t kbps;
    } cases[] = {
        {"quality 1 without HQ: the SIF rate", 1, 6000},
        {"quality 4", 4, 4000},
        {"quality 7", 7, 2000},
    };
    for (const auto& c : cases) {
        holdExactly(rate(c.kbps) * 3600);
        expect(3600, c.quality, 0, c.what);
        // For quality 4 the hour fits in 1,900,800,000 bytes above the reserve and is refused at
        // 1,900,799,999.
        holdExactly(rate(c.kbps) * 3600 - 1);
        expect(3600, c.quality, 1, c.what);
    }
    // A length of 0 needs no bytes, which leaves the reserve's own limit: a recording may use up
    // the space above it, but the free space must exceed it by at least a byte.
    free = GiB;
    expect(0, 4, 1, "the reserve alone is not more than the reserve");
    free = GiB + 1;
    expect(0, 4, 0, "one byte more is");
}

TEST_F(Capacity, HQSelectsTheFullSizeRateAndAMissingHQCountsAs0) {
    // 778000 x 600 = 466,800,000 bytes at 6000 kbps, against 616,800,000 at 8000, so the same
    // space is refused once HQ is 1.
    holdExactly(rate(6000) * 600);
    expect(600, 1, 0, "HQ missing: the SIF rate");
    pellixReg({"set", commonKey, "HQ", "dword", "1"});
    expect(600, 1, 1, "HQ 1: the D1 rate");
    holdExactly(rate(8000) * 600);
    expect(600, 1, 0, "HQ 1: the D1 rate fits");
    pellixReg({"set", commonKey, "HQ", "dword", "0"});
    // The space still suffices, so only a needless look at the deleted rate could make the next
    // query fail.
    pellixReg({"delete", commonKey, "bitrate_live_D1_High_Kbps"});
    expect(600, 1, 0, "without HQ the D1 rate is not needed");
}

TEST_F(Capacity, EveryOtherRecordingOfBothSourcesIsSubtractedAndViewingsAreFree) {
    EntrySpec own;  // an hour of quality 1
    own.quality = 1;
    importText(entryText(own));
    EntrySpec guide;
    guide.key = guideKey;
    guide.subkey = "050";
    guide.quality = 7;
    guide.duration = 1800;
    importText(entryText(guide));
    EntrySpec view;
    view.subkey = "001";
    view.feature = "DSTVUI";
    view.quality = -1;
    view.duration = 7200;  // a viewing costs nothing whatever its length
    importText(entryText(view));
    // 2,800,800,000 bytes for the own hour and 500,400,000 for the guide's half hour; the viewing
    // adds no term. The 20 minutes asked for below need another 633,600,000.
    const int64_t others = rate(6000) * 3600 + rate(2000) * 1800;
    holdExactly(rate(4000) * 1200 + others);
    expect(1200, 4, 0, "exactly enough");
    holdExactly(rate(4000) * 1200 + others - 1);
    expect(1200, 4, 1, "one byte short");
    // A registration that passes the check restarts the enumeration; so does a query.
    holdExactly(rate(4000) * 1200 + others);
    EXPECT_TRUE(QOR_EPGRegistNewProgram(1, "200304062100", "200304062120", 1, 4, nullptr));
    // The registered 20 minutes now take all that was left, so even one second, 528000 bytes, is
    // too much.
    expect(1, 4, 1, "the new recording counts too");
}

TEST_F(Capacity, AGuideRecordingOfAnUnknownQualityFailsTheCheck) {
    EntrySpec guide;
    guide.key = guideKey;
    guide.quality = 5;
    importText(entryText(guide));
    // The quality asked for is a good one and the fixture's 100 GiB are ample, so the error can
    // only come from the stored entry.
    expect(60, 4, 7, "quality 5 in the guide's entry");
}

TEST_F(Capacity, ItSaysWhyItCannotAnswer) {
    expect(60, 5, 7, "quality 5");
    expect(-60, 4, 7, "a negative length");
    free = std::nullopt;
    expect(60, 4, 11, "the free space cannot be read");
    // Put back before settings are deleted, so that the unreadable free space cannot be the reason
    // for the errors that follow.
    free = 100 * GiB;
    pellixReg({"delete", commonKey, "bitrate_tmsft_Economy_Kbps"});
    expect(60, 4, 5, "a bit rate missing");
    pellixReg({"delete", commonKey, "recpath"});
    expect(60, 4, 5, "no recording folder");
}

// Calls the real function without the fixture, whose fake source would hide it. On this platform a
// drive path is just a relative name that does not exist, so it gives no value, like the missing
// folder.
TEST(FreeSpace, TheRealSourceGivesWhatThisUserMayWrite) {
    const auto bytes = calendrix::freeBytes("/");
    ASSERT_TRUE(bytes);
    EXPECT_GT(*bytes, 0u);
    EXPECT_FALSE(calendrix::freeBytes("/no/such/folder"));
    EXPECT_FALSE(calendrix::freeBytes("c:\\"));
}

}  // namespace
