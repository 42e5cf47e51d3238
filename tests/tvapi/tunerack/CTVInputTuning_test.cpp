// Tuning: the built-in carrier tables (also the tuner's own channel tables), tuning by channel
// number, the direct writes of a carrier through the vendor library as the simulated card logs and
// decodes them, and the same calls on a V4L2 card as its fake device's ioctl log shows them.

#include <gtest/gtest.h>

#include "BuiltInCarriers.h"
#include "DeviceTesting.h"
#include "FakeV4l2Device.h"
#include "TunerackRig.h"

namespace {

using namespace tvapi;
using devices::SimulatedCard;
using testsupport::FakeV4l2Device;
using testsupport::TunerackRig;
using Log = std::vector<std::string>;

class Tuning : public testsupport::FreshCard {};

// Spot checks sit where the carrier grid is irregular, so a table built from one fixed step would
// fail. Carriers do not simply rise with the number: cable 12 is 157250 kHz, 13 falls back to
// 109250, and 21 is 157250 again.
TEST_F(Tuning, TheCarrierTablesFollowTheBandPlans) {
    TunerackRig rig;
    ASSERT_TRUE(rig.Load());
    struct Case {
        _INPUT_SOURCE input;
        int32_t channel;
        uint32_t kHz;
    };
    // The long runs fit steps of 6000 kHz: antenna 13 to 62 is 471250 + 49 * 6000 = 765250.
    // Antenna 7 to 8 is a step of 4000, and cable 21 to 22 one of 8000.
    const Case cases[] = {
        {INPUT_SOURCE_ANTENNA, 1, 91250},   {INPUT_SOURCE_ANTENNA, 3, 103250},
        {INPUT_SOURCE_ANTENNA, 4, 171250},  {INPUT_SOURCE_ANTENNA, 7, 189250},
        {INPUT_SOURCE_ANTENNA, 8, 193250},  {INPUT_SOURCE_ANTENNA, 12, 217250},
        {INPUT_SOURCE_ANTENNA, 13, 471250}, {INPUT_SOURCE_ANTENNA, 62, 765250},
        {INPUT_SOURCE_CABLE, 1, 91250},     {INPUT_SOURCE_CABLE, 12, 157250},
        {INPUT_SOURCE_CABLE, 13, 109250},   {INPUT_SOURCE_CABLE, 21, 157250},
        {INPUT_SOURCE_CABLE, 22, 165250},   {INPUT_SOURCE_CABLE, 23, 223250},
        {INPUT_SOURCE_CABLE, 24, 231250},   {INPUT_SOURCE_CABLE, 27, 249250},
        {INPUT_SOURCE_CABLE, 28, 253250},   {INPUT_SOURCE_CABLE, 63, 463250},
    };
    for (const Case& c : cases) {
        uint32_t kHz = 0;
        ASSERT_EQ(rig.input.GetDefaultChannelFrequecy(c.input, c.channel, &kHz), TVAPI_OK);
        EXPECT_EQ(kHz, c.kHz) << c.input << " " << c.channel;
    }
}

TEST_F(Tuning, ChannelNumbersTuneTheCarriersOfTheTables) {
    TunerackRig rig;
    ASSERT_TRUE(rig.Load());
    auto card = SimulatedCard::Instance();
    // The first element spells out std::pair because the list's element type is deduced from it;
    // the second is then converted to that type.
    for (auto [input, count] :
         {std::pair{INPUT_SOURCE_ANTENNA, kAntennaCarrierCount}, {INPUT_SOURCE_CABLE, kCableCarrierCount}}) {
        // SetChannel takes no input, so the mode must be set first: it decides which table the
        // number indexes.
        ASSERT_EQ(rig.input.SetInputMode(input), TVAPI_OK);
        for (int32_t n = 1; n <= count; ++n) {
            ASSERT_EQ(rig.input.SetChannel(n), TVAPI_OK);  // S_FALSE (nothing there) is success too
            uint32_t table = 0, channel = 0;
            ASSERT_EQ(rig.input.GetDefaultChannelFrequecy(input, n, &table), TVAPI_OK);
            // The carrier the simulated card ended up on is compared with the table, so the tuning
            // path and the lookup cannot drift apart unnoticed.
            EXPECT_EQ(card->TunedCarrierKHz(), table) << input << " " << n;
            ASSERT_EQ(rig.input.GetChannel(&channel), TVAPI_OK);
            EXPECT_EQ(channel, uint32_t(n));
        }
    }
    // The last pass left the input at cable, whose numbers end at 63.
    EXPECT_EQ(rig.input.SetChannel(64), TVAPI_ERR_SET);  // outside the cable table
}

// Input 0 takes indexes 1 to 62 and input 3 takes 1 to 63. The other inputs tried are refused with
// a different code, even for an index that both tables hold.
TEST_F(Tuning, DefaultFrequenciesRefuseOtherInputsAndIndexesOutsideTheTables) {
    TunerackRig rig;
    ASSERT_TRUE(rig.Load());
    struct Case {
        int32_t input, index;
        uint32_t rc;
    };
    const Case cases[] = {{3, 64, TVAPI_ERR_INVALID_PARAM},
                          {1, 5, TVAPI_ERR_ALREADY_RUNNING},
                          {2, 1, TVAPI_ERR_ALREADY_RUNNING},
                          {0, 0, TVAPI_ERR_INVALID_PARAM},
                          {0, 63, TVAPI_ERR_INVALID_PARAM},
                          {3, 0, TVAPI_ERR_INVALID_PARAM},
                          {0, 62, TVAPI_OK},
                          {3, 63, TVAPI_OK},
                          {4, 1, TVAPI_ERR_ALREADY_RUNNING}};
    for (const Case& c : cases) {
        // A marker value: a refused call must leave the caller's variable as it was.
        uint32_t kHz = 12345;
        EXPECT_EQ(rig.input.GetDefaultChannelFrequecy(_INPUT_SOURCE(c.input), c.index, &kHz), c.rc)
            << c.input << " " << c.index;
        if (c.rc != TVAPI_OK) {
            EXPECT_EQ(kHz, 12345u);
        }
    }
}

// Carriers of the two channels the divider is known for and the edges of the three bands.
const uint32_t kCarriers[] = {91250, 471250, 159999, 160000, 453999, 454000};
// Divider = (carrier + 58750) * 16 / 1000, rounded down. For 91250 that is 150000 * 16 / 1000 =
// 2400; for 159999 it is 3499.984, cut to 3499. The three arrays are parallel, so a new carrier
// needs an entry at the same index in each.
const uint32_t kDividers[] = {2400, 8480, 3499, 3500, 8203, 8204};
// The control word changes at 160000 and 454000 kHz, and each edge belongs to the band above it:
// 159999 gives 0x8EA0, 160000 gives 0x8E90.
const uint32_t kBands[] = {0x8EA0, 0x8E30, 0x8EA0, 0x8E90, 0x8E90, 0x8E30};

TEST_F(Tuning, DirectWritesCarryTheDividerAndTheBandOfTheCarrierWithoutTheOffset) {
    TunerackRig rig;
    ASSERT_TRUE(rig.Load());
    auto card = SimulatedCard::Instance();
    card->ClearI2CLog();
    for (uint32_t kHz : kCarriers)
        ASSERT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_ANTENNA, kHz, 58750), TVAPI_OK);
    auto log = card->I2CLog();
    // One write per call. This has to stop the test on a mismatch, because the loop below uses the
    // log's index on the parallel arrays.
    ASSERT_EQ(log.size(), std::size(kCarriers));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].address, 0xC2u);
        EXPECT_EQ(log[i].divider, kDividers[i]) << kCarriers[i];
        EXPECT_EQ(log[i].control, kBands[i]) << kCarriers[i];
    }

    // An offset that moves the carrier across a band edge keeps the band of the carrier itself.
    card->ClearI2CLog();
    ASSERT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_CABLE, 159999, 60000), TVAPI_OK);
    // 32-bit arithmetic: (268500000 x 16) wraps to 1032704 before the division.
    EXPECT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_ANTENNA, 268500000, 0), TVAPI_OK);
    log = card->I2CLog();
    ASSERT_EQ(log.size(), 2u);
    // (159999 + 60000) * 16 / 1000 = 3519.984, cut to 3519. The sum 219999 would fall in the
    // middle band, yet the control word stays that of 159999.
    EXPECT_EQ(log[0].divider, 3519u);
    EXPECT_EQ(log[0].control, 0x8EA0u);
    // 1032704 / 1000 is cut to 1032, while the band still comes from the unwrapped carrier, which
    // is far above 454000.
    EXPECT_EQ(log[1].divider, 1032u);
    EXPECT_EQ(log[1].control, 0x8E30u);

    // Channel 1 written directly is received: its station's picture is there.
    ASSERT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_ANTENNA, 91250, 58750), TVAPI_OK);
    EXPECT_EQ(card->Picture().scene, devices::Scene::ColourBars);
    EXPECT_EQ(card->Picture().band.channel, 1);
}

// Three refusals are told apart: a non-tuner input is turned away before anything reaches the bus,
// a divider of (2000000 + 58750) * 16 / 1000 = 32940 fails at the tuner, and after CloseTVInput
// even a good carrier fails.
TEST_F(Tuning, DirectWritesNeedATunerInputAndAStartedVendorLibrary) {
    TunerackRig rig;
    ASSERT_TRUE(rig.Load());
    auto card = SimulatedCard::Instance();
    card->ClearI2CLog();
    EXPECT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_COMPOSITE, 91250, 58750),
              TVAPI_ERR_ALREADY_RUNNING);
    EXPECT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_SVIDEO, 91250, 58750), TVAPI_ERR_ALREADY_RUNNING);
    EXPECT_TRUE(card->I2CLog().empty());
    // Nothing acknowledges a divider the tuner cannot hold.
    EXPECT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_ANTENNA, 2000000, 58750), TVAPI_ERR_SET);
    rig.input.CloseTVInput();
    EXPECT_EQ(rig.input.SetChannelByFrequecy(INPUT_SOURCE_ANTENNA, 91250, 58750), TVAPI_ERR_SET);
    EXPECT_EQ(CARD_Free(), 0);  // the close gave back the one start
}

class V4l2Tuning : public testsupport::FreshCard {
  protected:
    void SetUp() override {
        FreshCard::SetUp();
        // The fake must exist before Load looks for devices under its card name. The base SetUp
        // comes before both because it makes the simulated card current, which would undo the
        // choice made by Load.
        fake_ = std::make_unique<FakeV4l2Device>();
        rig_ = std::make_unique<TunerackRig>();
        // The vendor library drives the card whose tuner filter was made last.
        ASSERT_TRUE(rig_->Load(FakeV4l2Device::kCardName));
    }
    void TearDown() override {
        // The rig goes first: its destructor closes the input and drops the filters and the graph,
        // which still need the fake device.
        rig_.reset();
        fake_.reset();
        FreshCard::TearDown();
    }
    std::unique_ptr<FakeV4l2Device> fake_;
    std::unique_ptr<TunerackRig> rig_;
};

// The log is not cleared here, since the standard is set while SetUp loads the rig.
TEST_F(V4l2Tuning, TheDecoderIsSetToTheJapaneseStandard) {
    const Log log = fake_->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "S_STD NTSC-M-JP"), log.end());
}

// V4L2 counts tuner frequencies in units of 62.5 kHz, so the offset 58750 is 940 units. Divider
// 2400 becomes 1460, and 1460 * 62.5 is 91250 kHz again.
TEST_F(V4l2Tuning, DirectWritesBecomeFrequenciesWithoutTheIntermediateFrequency) {
    fake_->ClearLog();
    for (uint32_t kHz : kCarriers)
        ASSERT_EQ(rig_->input.SetChannelByFrequecy(INPUT_SOURCE_ANTENNA, kHz, 58750), TVAPI_OK);
    Log expected;
    for (uint32_t divider : kDividers)
        expected.push_back("S_FREQUENCY " + std::to_string(divider - 940));
    EXPECT_EQ(fake_->Log(), expected);
}

// Inputs 3 and 0 both map to the card's input 0, and the selection is sent again even when it does
// not change. Sound is switched on after each selection.
TEST_F(V4l2Tuning, InputsSelectTheCardsInputsAndSound) {
    fake_->ClearLog();
    for (int32_t input : {1, 2, 3, 0})
        ASSERT_EQ(rig_->input.SetInputMode(_INPUT_SOURCE(input)), TVAPI_OK);
    EXPECT_EQ(fake_->Log(), (Log{"S_INPUT 1", "S_CTRL mute 0", "S_INPUT 2", "S_CTRL mute 0", "S_INPUT 0",
                                 "S_CTRL mute 0", "S_INPUT 0", "S_CTRL mute 0"}));
    // Muting is a single control write. Unmuting first selects the current input again, which is 0
    // from the last mode set above.
    fake_->ClearLog();
    ASSERT_EQ(rig_->input.Mute(1), TVAPI_OK);
    ASSERT_EQ(rig_->input.Mute(0), TVAPI_OK);
    EXPECT_EQ(fake_->Log(), (Log{"S_CTRL mute 1", "S_INPUT 0", "S_CTRL mute 0"}));
}

TEST_F(V4l2Tuning, SoundModesBecomeTheTunersAudioModes) {
    fake_->ClearLog();
    for (_VOICE_MODE mode :
         {VOICE_MODE_MAIN, VOICE_MODE_SUB, VOICE_MODE_MAIN_SUB, VOICE_MODE_MONO, VOICE_MODE_STEREO})
        ASSERT_EQ(rig_->input.SetVoiceMode(mode), TVAPI_OK) << mode;
    EXPECT_EQ(fake_->Log(), (Log{"S_TUNER LANG1", "S_TUNER LANG2", "S_TUNER LANG1_LANG2", "S_TUNER MONO",
                                 "S_TUNER STEREO"}));
}

}  // namespace
