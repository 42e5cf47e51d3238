// The card vendor's library: counted start and free, and the tuner writes as the simulated card
// logs and decodes them and as the V4L2 backend turns them into frequencies.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "CardDevices.h"
#include "Cardlink.h"
#include "DeviceTesting.h"
#include "FakeV4l2Device.h"
#include "IAMTVTuner.h"
#include "SimulatedCard.h"

namespace {

using namespace devices;

// The divider and band word the TV API writes for a carrier (unsigned, truncating; the band chosen
// on the carrier without the offset).
struct Write {
    uint32_t kHz, divider, band;
};
// The divider counts 62.5 kHz steps of carrier plus offset: (159999 + 58750) x 16 / 1000 =
// 3499.98, cut to 3499. Multiplying before dividing keeps the part below 1 MHz.
Write forCarrier(uint32_t kHz, uint32_t offset = 58750) {
    const uint32_t band = kHz >= 454000 ? 0x8E30u : kHz < 160000 ? 0x8EA0u : 0x8E90u;
    return {kHz, ((kHz + offset) * 16) / 1000, band};
}

// Two channels, then both sides of the 160 MHz and 454 MHz edges. The expected lists in the tests
// are matched to this order by index.
const uint32_t kCarriers[] = {91250, 471250, 159999, 160000, 453999, 454000};

// The library's start count belongs to the process and not to a test, so it is brought to zero on
// both sides of each one.
class Cardlink : public testing::Test {
  protected:
    void SetUp() override {
        SimulatedCard::Instance()->Reset();
        // CARD_Free returns 1 while a start was outstanding and 0 when none was, so the loop ends
        // with the count at zero.
        while (CARD_Free()) {
        }
    }
    void TearDown() override {
        // A test stopped by an ASSERT leaves its starts counted, and they are given back here.
        while (CARD_Free()) {
        }
        SimulatedCard::Instance()->Reset();
    }
};

TEST_F(Cardlink, TheTunerWritesOfTheTwoChannelsAndTheBandEdgesAreLoggedAndDecoded) {
    EXPECT_EQ(forCarrier(91250).divider, 2400u);
    EXPECT_EQ(forCarrier(91250).band, 0x8EA0u);
    EXPECT_EQ(forCarrier(471250).divider, 8480u);
    EXPECT_EQ(forCarrier(471250).band, 0x8E30u);
    auto card = SimulatedCard::Instance();
    ASSERT_EQ(CARD_HWInit(), 1);
    for (uint32_t kHz : kCarriers) {
        const Write w = forCarrier(kHz);
        ASSERT_EQ(CARD_I2CWriteDWord(0xC2, w.divider, w.band), 1) << kHz;
        // The tuner lands within one 62.5 kHz step below the carrier, in the band written.
        EXPECT_LE(card->TunedCarrierKHz(), kHz);
        // 63 is the 62.5 kHz step rounded up. For 159999 the divider decodes to 159937.5, which
        // passes.
        EXPECT_GT(card->TunedCarrierKHz() + 63, kHz);
        // Truncation must not carry a carrier over a band edge: 160000 gives divider 3500, which
        // decodes to exactly 160000 and stays in the upper band.
        EXPECT_EQ(BandWordFor(card->TunedCarrierKHz()), w.band) << kHz;
    }
    auto log = card->I2CLog();
    // ASSERT because the loop below indexes fixed lists by log position. SetUp cleared the card,
    // so the log holds just these writes.
    ASSERT_EQ(log.size(), std::size(kCarriers));
    const uint32_t dividers[] = {2400, 8480, 3499, 3500, 8203, 8204};
    const uint32_t bands[] = {0x8EA0, 0x8E30, 0x8EA0, 0x8E90, 0x8E90, 0x8E30};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].address, 0xC2u);
        EXPECT_EQ(log[i].divider, dividers[i]);
        EXPECT_EQ(log[i].control, bands[i]);
        EXPECT_TRUE(log[i].ok);
    }
}

TEST_F(Cardlink, ACarrierOutsideTheReceivableSetGivesNoSignal) {
    auto tuner = testsupport::DeviceInterface<IAMTVTuner>(media::DeviceCategory::TvTuner, "Brivon TvTuner");
    ASSERT_TRUE(tuner);
    ASSERT_EQ(CARD_HWInit(), 1);
    // 217250 is antenna 12's station. 160000 has no station near it, and 218750 is 1500 kHz off
    // the station, too far to lock. All three writes succeed: only the signal differs.
    for (auto [kHz, received] : {std::pair{217250u, true}, {160000u, false}, {218750u, false}}) {
        const Write w = forCarrier(kHz);
        ASSERT_EQ(CARD_I2CWriteDWord(0xC2, w.divider, w.band), 1);
        int32_t strength = -1;
        EXPECT_EQ(tuner->SignalPresent(&strength), media::S_OK);
        EXPECT_EQ(strength > 0, received) << kHz;
    }
}

TEST_F(Cardlink, StartsAreCountedAndAFreeTooManyDoesNoHarm) {
    // The count runs 0, 2, 1, 0 through this test. Writes are accepted only while it is above
    // zero, and a free at zero returns 0 without taking it negative, or the starts that follow
    // would not be enough.
    EXPECT_EQ(CARD_Free(), 0);  // before any start
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, 2400, 0x8EA0), 0);
    ASSERT_EQ(CARD_HWInit(), 1);
    ASSERT_EQ(CARD_HWInit(), 1);
    EXPECT_EQ(CARD_Free(), 1);
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, 2400, 0x8EA0), 1);  // one start left
    EXPECT_EQ(CARD_Free(), 1);
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, 2400, 0x8EA0), 0);
    EXPECT_EQ(CARD_Free(), 0);
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, 0, 0x8EA0), 0);
}

TEST_F(Cardlink, WithoutAnyCardTheStartFailsAndTheFreeAfterItIsHarmless) {
    ::setenv("TVS_NO_SIMULATED_DEVICES", "1", 1);
    // The variable takes effect when the devices are registered, so it must be set before this
    // call.
    RegisterCardDevices();
    EXPECT_TRUE(Cards().empty());
    EXPECT_EQ(CARD_HWInit(), 0);
    EXPECT_EQ(CARD_Free(), 0);
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, 2400, 0x8EA0), 0);
    ::unsetenv("TVS_NO_SIMULATED_DEVICES");
    // Registering again with the variable gone brings the simulated card back for the tests that
    // follow.
    RegisterCardDevices();
    EXPECT_EQ(CARD_HWInit(), 1);
}

TEST_F(Cardlink, TheV4l2BackendTurnsTheDividerIntoItsFrequency) {
    testsupport::FakeV4l2Device fake;
    // The vendor library drives the card whose tuner filter was made last.
    auto tuner = testsupport::DeviceInterface<IAMTVTuner>(media::DeviceCategory::TvTuner,
                                                          std::string(fake.kCardName) + kTunerSuffix);
    ASSERT_TRUE(tuner);
    ASSERT_EQ(CARD_HWInit(), 1);
    // Drops whatever making the tuner and starting the library logged, so that just the six writes
    // are compared.
    fake.ClearLog();
    for (uint32_t kHz : kCarriers) {
        const Write w = forCarrier(kHz);
        ASSERT_EQ(CARD_I2CWriteDWord(0xC2, w.divider, w.band), 1);
    }
    // V4L2 counts tuner frequencies in 62.5 kHz too, so the backend has only to take off the
    // offset, 58750 x 16 / 1000 = 940 steps: 2400 - 940 = 1460. As 940 is exact, no further
    // rounding comes in.
    const std::vector<std::string> expected = {"S_FREQUENCY 1460", "S_FREQUENCY 7540", "S_FREQUENCY 2559",
                                               "S_FREQUENCY 2560", "S_FREQUENCY 7263", "S_FREQUENCY 7264"};
    EXPECT_EQ(fake.Log(), expected);
    for (size_t i = 0; i < std::size(kCarriers); ++i)  // the carrier itself in 62.5 kHz, truncated
        EXPECT_EQ(expected[i], "S_FREQUENCY " + std::to_string(kCarriers[i] * 16 / 1000));
    EXPECT_EQ(CARD_Free(), 1);
    EXPECT_TRUE(SimulatedCard::Instance()->I2CLog().empty());  // nothing reached the simulated card
}

TEST_F(Cardlink, CallsFromManyThreadsAreSafe) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each write lies between its own thread's start and free, so the count is at least 1
            // at that moment whatever the other threads do, and no write may be refused.
            for (int i = 0; i < 200; ++i) {
                if (!CARD_HWInit()) ++failures;
                if (!CARD_I2CWriteDWord(0xC2, 2400 + static_cast<uint32_t>(i), 0x8EA0)) ++failures;
                CARD_Free();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // 800 starts and 800 frees must balance. A lost update to the count would leave a start here
    // or make a write fail above.
    EXPECT_EQ(CARD_Free(), 0);
}

}  // namespace
