// The simulated card's configuration and the tuners' channel tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Card.h"
#include "CardConfig.h"
#include "CarrierTables.h"
#include "support/TempDir.h"

namespace {

using namespace devices;

TEST(CarrierTables, EveryChannelHasTheCarrierOfItsBand) {
    // The formulas are written out apart from the tables they check. Channel 12 gives 193250 +
    // 6000 x 4 = 217250. Channel 8 starts only 4 MHz above channel 7's 189250, so one step of 6
    // MHz cannot cover them both.
    auto antenna = [](int n) {
        if (n <= 3) return 91250 + 6000 * (n - 1);
        if (n <= 7) return 171250 + 6000 * (n - 4);
        if (n <= 12) return 193250 + 6000 * (n - 8);
        return 471250 + 6000 * (n - 13);
    };
    // Cable carriers do not rise with the number: channel 12 is at 157250 and channel 13 drops
    // back to 109250. Channels 22 and 23 fit no run, and 28 lies 4 MHz above 27, where a new run
    // begins.
    auto cable = [](int n) {
        if (n <= 12) return 91250 + 6000 * (n - 1);
        if (n <= 21) return 109250 + 6000 * (n - 13);
        if (n == 22) return 165250;
        if (n == 23) return 223250;
        if (n <= 27) return 231250 + 6000 * (n - 24);
        return 253250 + 6000 * (n - 28);
    };
    for (int n = 1; n <= kAntennaChannels; ++n)
        EXPECT_EQ(*ChannelCarrierKHz(TunerInputAntenna, n), uint32_t(antenna(n))) << "antenna " << n;
    for (int n = 1; n <= kCableChannels; ++n)
        EXPECT_EQ(*ChannelCarrierKHz(TunerInputCable, n), uint32_t(cable(n))) << "cable " << n;
    // The last entries pin the tables' ends: 471250 + 6000 x 49 for antenna 62 and 253250 + 6000 x
    // 35 for cable 63.
    EXPECT_EQ(kAntennaCarriersKHz.back(), 765250u);
    EXPECT_EQ(kCableCarriersKHz.back(), 463250u);
    // Numbers just outside the tables and a negative one must give an empty result and not a
    // neighbour's carrier.
    for (auto [type, n] : {std::pair{TunerInputAntenna, 0},
                           {TunerInputAntenna, 63},
                           {TunerInputCable, 64},
                           {TunerInputCable, -1}})
        EXPECT_FALSE(ChannelCarrierKHz(type, n)) << n;
}

TEST(TunerBands, BandWordsChangeAt160And454MHzAndTheDividerDecodes) {
    // Each edge is tried 1 kHz below and exactly on it. The edge itself belongs to the higher
    // band.
    EXPECT_EQ(BandWordFor(159999), kBandLowVhf);
    EXPECT_EQ(BandWordFor(160000), kBandHighVhf);
    EXPECT_EQ(BandWordFor(453999), kBandHighVhf);
    EXPECT_EQ(BandWordFor(454000), kBandUhf);
    EXPECT_EQ(DividerCarrierKHz(2400), 91250u);  // (91250 + 58750) x 16 / 1000
    EXPECT_EQ(DividerCarrierKHz(8480), 471250u);
    // 900 steps of 62.5 kHz are 56250 kHz, less than the 58750 to be taken off. The result is 0
    // and not an unsigned value wrapped round to something huge.
    EXPECT_EQ(DividerCarrierKHz(900), 0u);  // below the intermediate frequency
}

TEST(CardConfig, TheBuiltInStationsHaveEveryKindAndBothBands) {
    CardConfig c = DefaultCardConfig();
    // Stations are found by input and carrier, not by channel number. 217250 is the carrier of
    // antenna 12.
    const Station* twelve = c.Find(TunerInputAntenna, 217250);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->channel, 12);
    EXPECT_EQ(twelve->kind, SoundKind::Stereo);
    EXPECT_EQ(c.Find(TunerInputAntenna, 171250)->kind, SoundKind::Bilingual);
    EXPECT_EQ(c.Find(TunerInputAntenna, 91250)->kind, SoundKind::Mono);
    EXPECT_EQ(c.Find(TunerInputCable, 463250)->channel, 63);
    EXPECT_EQ(c.Find(TunerInputAntenna, 463250), nullptr);  // a cable station, not on the antenna
    EXPECT_EQ(c.lockDelayMs, 0u);
}

TEST(CardConfig, TheTunerLocksWithinItsPullInRangeOnly) {
    CardConfig c = DefaultCardConfig();
    // The pull-in range is inclusive on both sides, and the next kHz beyond it finds nothing.
    EXPECT_NE(c.Find(TunerInputAntenna, 217250 + kPullInKHz), nullptr);
    EXPECT_NE(c.Find(TunerInputAntenna, 217250 - kPullInKHz), nullptr);
    EXPECT_EQ(c.Find(TunerInputAntenna, 217250 + kPullInKHz + 1), nullptr);
    EXPECT_EQ(c.Find(TunerInputAntenna, 217250 - 1500), nullptr);
}

TEST(CardConfig, AFileGivesStationsOffTheTableAndTheSwitches) {
    std::string error;
    auto c = ParseCardConfig(
        "# a station 1.5 MHz above channel 5\n"
        "\n"
        "station antenna 5 178750 bilingual 300 3000   # off the table\n"
        "lock-delay-ms 120\n"
        "refuse-connections 3\n",
        &error);
    ASSERT_TRUE(c) << error;
    // One station means that the file's list takes the place of the built-in stations and is not
    // added to them.
    ASSERT_EQ(c->stations.size(), 1u);
    // The channel number in a statement does not bring in the table's carrier: channel 5 would be
    // 177250, but the station stays at the 178750 written.
    EXPECT_EQ(c->stations[0].carrierKHz, 178750u);
    // A bilingual station takes two tones, the main sound first and the second sound after it.
    EXPECT_EQ(c->stations[0].toneHz, 300u);
    EXPECT_EQ(c->stations[0].subToneHz, 3000u);
    EXPECT_EQ(c->lockDelayMs, 120u);
    EXPECT_EQ(c->refusedConnections, 3u);
    // 177250 is 1500 kHz below the station, outside the pull-in range, so tuning to channel 5 by
    // the table misses it.
    EXPECT_EQ(c->Find(TunerInputAntenna, 177250), nullptr);  // channel 5's own carrier
}

TEST(CardConfig, AStatementThatIsNotUnderstoodIsReportedWithItsLine) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"tuner on\n", "line 1: unknown statement"},
        {"\nstation air 1 91250 mono 400\n", "line 2: band must be"},
        {"station antenna 63 91250 mono 400\n", "channel must be 1 to 62"},
        {"station cable 64 91250 mono 400\n", "channel must be 1 to 63"},
        {"station antenna 1 9125 mono 400\n", "carrier must be"},
        {"station antenna 1 91250 surround 400\n", "kind must be"},
        {"station antenna 1 91250 stereo 400\n", "has 2 tone"},
        {"station antenna 1 91250\n", "station needs"},
        {"station antenna 1 91250 mono 400 500\n", "has 1 tone"},
        {"station antenna 1 91250 mono 10\n", "tones must be"},
        {"lock-delay-ms -5\n", "lock-delay-ms takes"},
    };
    for (auto& k : cases) {
        std::string error;
        EXPECT_FALSE(ParseCardConfig(k.text, &error)) << k.text;
        EXPECT_NE(error.find(k.says), std::string::npos) << k.text << " said " << error;
    }
}

TEST(CardConfig, TheFileNamedByTheEnvironmentIsReadAndABrokenOneFallsBack) {
    testsupport::TempDir dir;
    const std::string good = dir.path() + "/good.conf", bad = dir.path() + "/bad.conf";
    // The stream is a temporary, destroyed at the end of the statement. That writes out and closes
    // the file before it is loaded.
    std::ofstream(good) << "station cable 30 265250 mono 500\n";
    std::ofstream(bad) << "station cable 30\n";
    ::setenv("TVS_SIMCARD_CONFIG", good.c_str(), 1);
    // The variable is looked up on each load, so changing it between the two calls is enough to
    // switch files.
    CardConfig fromFile = LoadCardConfig();
    ASSERT_EQ(fromFile.stations.size(), 1u);
    EXPECT_EQ(fromFile.stations[0].channel, 30);
    ::setenv("TVS_SIMCARD_CONFIG", bad.c_str(), 1);
    // Capture has to start before the load, because the complaint about the broken file goes to
    // stderr while it is being read.
    testing::internal::CaptureStderr();
    CardConfig fallback = LoadCardConfig();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bad.conf: line 1"), std::string::npos);
    // After an error the whole built-in configuration is used, not the part of the file read so
    // far.
    EXPECT_EQ(fallback.stations.size(), DefaultCardConfig().stations.size());
    ::unsetenv("TVS_SIMCARD_CONFIG");
}

}  // namespace
