// The surf's accessors: tuning by the handle's carrier table or by number with the label, input
// switches that keep the card silent, the device codes passed on, the saved window rectangle, the
// label and title settings, and the accessors that only check the mode.

#include <gtest/gtest.h>

#include "SurfFixture.h"

namespace {

using namespace tvapi;
using namespace glancertest;
using devices::SimulatedCard;

// Each test drives a surf through the accessors and looks for the effect elsewhere: in the
// simulated card's I2C log, tuned carrier and sound, in the caption object's channel, or in the
// band read from a grabbed picture. Tests that need a tuned station begin with startSurf, while
// the others call InitTVSurf alone and so work on a surf that has not been started. Steps within a
// test build on the state left by the earlier ones, so their order matters. The fixture resets the
// card around every test and closes a surf that is still open.
uint32_t LabelChannel(CTVSurf& s) {
    uint32_t channel = 0;
    EXPECT_EQ(s.m_preview.pTelopInPlace->GetTelopChannel(&channel), media::S_OK);
    return channel;
}

// Reads the first value of the left and of the right side, and both must be zero.
bool Silent(const devices::SimulatedSound& s) {
    return s.left[0] == 0 && s.right[0] == 0;
}

using GlancerAccessors = SurfTest;

TEST_F(GlancerAccessors, SetChannelTunesByTheTableCarrierOrByNumberAndSetsTheLabel) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    auto card = SimulatedCard::Instance();
    // The carrier tables are indexed by channel number minus one: entry 2 serves antenna channel
    // 3, and entry 24 further down serves cable channel 25.
    h()->anRFFrequency[2] = 103250;  // antenna 3 by its carrier
    h()->nIMFrequency = 58750;
    card->ClearI2CLog();
    ASSERT_EQ(SetChannel_S(h(), 13, 3), TVAPI_OK);
    auto log = card->I2CLog();
    ASSERT_EQ(log.size(), 1u);
    // The divider counts carrier plus intermediate frequency in steps of 62.5 kHz, which is 16
    // steps per 1000 kHz: (103250 + 58750) * 16 / 1000 = 2592.
    EXPECT_EQ(log[0].divider, (103250u + 58750u) * 16 / 1000);
    EXPECT_EQ(card->TunedCarrierKHz(), 103250u);
    EXPECT_EQ(LabelChannel(surf()), 13u) << "the label shows the display channel";

    // Antenna 4 has no carrier in the table: by number, no direct write.
    card->ClearI2CLog();
    // The second argument goes to the label and the third to the tuner, so GetChannel_S reports 4
    // while the label shows 5.
    ASSERT_EQ(SetChannel_S(h(), 5, 4), TVAPI_OK);
    EXPECT_TRUE(card->I2CLog().empty());
    EXPECT_EQ(card->TunedCarrierKHz(), 171250u);
    uint32_t channel = 0;
    EXPECT_EQ(GetChannel_S(h(), &channel), TVAPI_OK);
    EXPECT_EQ(channel, 4u);
    EXPECT_EQ(LabelChannel(surf()), 5u);

    // Cable takes the cable table.
    h()->anCableFrequency[24] = 237250;
    ASSERT_EQ(SetInputMode_S(h(), INPUT_SOURCE_CABLE), TVAPI_OK);
    // Cleared after the input switch, so that the single entry expected below can come from
    // SetChannel_S alone.
    card->ClearI2CLog();
    ASSERT_EQ(SetChannel_S(h(), 25, 25), TVAPI_OK);
    ASSERT_EQ(card->I2CLog().size(), 1u);
    EXPECT_EQ(card->TunedCarrierKHz(), 237250u);
    devices::BandWord band;
    auto pic = picture();
    ASSERT_TRUE(BandOf(pic, &band));
    // The first picture may have been made before the switch to cable and still carry the old
    // input number, so one more is taken before the band is judged.
    if (band.input != 3) {
        ASSERT_TRUE(BandOf(pic = picture(), &band));
    }
    EXPECT_EQ(band.input, 3);
    EXPECT_EQ(band.channel, 25);

    // A channel the tuner cannot take is its code; the label stays.
    EXPECT_EQ(SetChannel_S(h(), 99, 99), TVAPI_ERR_SET);
    // Still 25 from the cable tune: the label follows a channel once the tuner has accepted it.
    EXPECT_EQ(LabelChannel(surf()), 25u);
}

TEST_F(GlancerAccessors, InputSwitchesKeepTheCardSilentAndReportTheDevicesCode) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    auto card = SimulatedCard::Instance();
    // A channel with sound is tuned first, so silence in the loop is the surf's doing and not that
    // of an empty channel.
    ASSERT_EQ(SetChannel_S(h(), 8, 8), TVAPI_OK);  // a stereo station
    // Antenna comes last, because the unmute check after the loop has to hear the antenna station.
    for (auto input :
         {INPUT_SOURCE_COMPOSITE, INPUT_SOURCE_SVIDEO, INPUT_SOURCE_CABLE, INPUT_SOURCE_ANTENNA}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(SetInputMode_S(h(), input), TVAPI_OK);
        _INPUT_SOURCE got = _INPUT_SOURCE(-1);
        EXPECT_EQ(GetInputMode_S(h(), &got), TVAPI_OK);
        EXPECT_EQ(got, input);
        EXPECT_TRUE(Silent(card->Sound())) << "the surf has no sound on any input";
        uint32_t mode = 0;
        surf().m_preview.pTelopInPlace->GetTelopMode(&mode);
        EXPECT_EQ(LabelChannel(surf()), 8u) << "the label keeps the channel";
    }
    // Mute_S reaches the card: unmuted the station is heard, muted again it is not.
    EXPECT_EQ(Mute_S(h(), 0), TVAPI_OK);
    EXPECT_FALSE(Silent(card->Sound()));
    EXPECT_EQ(Mute_S(h(), 1), TVAPI_OK);
    EXPECT_TRUE(Silent(card->Sound()));

    // Without the front end's interfaces the device's code comes back and nothing is written.
    surf().m_input.CloseTVInput();
    _INPUT_SOURCE untouched = _INPUT_SOURCE(77);
    EXPECT_EQ(GetInputMode_S(h(), &untouched), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(SetInputMode_S(h(), INPUT_SOURCE_COMPOSITE), TVAPI_ERR_INVALID_HANDLE);
    // Mute_S turns the same failure into TVAPI_ERR_SET, whereas the two input calls hand on
    // TVAPI_ERR_INVALID_HANDLE.
    EXPECT_EQ(Mute_S(h(), 1), TVAPI_ERR_SET);
}

TEST_F(GlancerAccessors, PictureControlsPassTheirFailureCodes) {
    BITMAPINFO format{};
    ASSERT_EQ(InitTVSurf(h(), &format), TVAPI_OK);
    tag_VIDEO_PROP_RANGE range{};
    ASSERT_EQ(GetVideoPropertyRange_S(h(), VIDEO_PROP_BRIGHTNESS, &range), TVAPI_OK);
    EXPECT_LT(range.lMin, range.lMax);
    // The lower end of the reported range is used, so the value is valid whatever range the card
    // gives.
    ASSERT_EQ(SetVideoProperty_S(h(), VIDEO_PROP_BRIGHTNESS, range.lMin), TVAPI_OK);
    int32_t value = 0;
    ASSERT_EQ(GetVideoProperty_S(h(), VIDEO_PROP_BRIGHTNESS, &value), TVAPI_OK);
    EXPECT_EQ(value, range.lMin);
    // The code tells the direction of the failed call: both reads of id 10 give TVAPI_ERR_GET, the
    // write to id -1 gives TVAPI_ERR_SET.
    EXPECT_EQ(GetVideoProperty_S(h(), _VIDEO_PROP_ID(10), &value), TVAPI_ERR_GET);
    EXPECT_EQ(GetVideoPropertyRange_S(h(), _VIDEO_PROP_ID(10), &range), TVAPI_ERR_GET);
    EXPECT_EQ(SetVideoProperty_S(h(), _VIDEO_PROP_ID(-1), 0), TVAPI_ERR_SET);
}

TEST_F(GlancerAccessors, WindowRectangleLabelAndTitle) {
    BITMAPINFO format{};
    ASSERT_EQ(InitTVSurf(h(), &format), TVAPI_OK);
    ASSERT_EQ(SetVideoWindowPos_S(h(), 10, 20, 320, 240), TVAPI_OK);
    int32_t x = 0, y = 0, w = 0, hh = 0;
    // The rectangle is static in CPreview. It is written through the handle and read from the
    // class here, then the other way round below, which shows both sides use the same one.
    ASSERT_EQ(tunerack::CPreview::GetSavedWindowPosition(&x, &y, &w, &hh), TVAPI_OK);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, hh}), (std::vector<int32_t>{10, 20, 320, 240}))
        << "the process-wide rectangle every video window opens at";
    tunerack::CPreview::SetSavedWindowPosition(1, 2, 3, 4);
    ASSERT_EQ(GetVideoWindowPos_S(h(), &x, &y, &w, &hh), TVAPI_OK);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, hh}), (std::vector<int32_t>{1, 2, 3, 4}));
    // The rectangle outlives the handle and the fixture does not reset it, so it is cleared here
    // for the tests that follow in this process.
    tunerack::CPreview::SetSavedWindowPosition(0, 0, 0, 0);

    uint32_t size = 0, enabled = 7;
    ASSERT_EQ(SetTelopFontSize_S(h(), 200), TVAPI_OK);
    ASSERT_EQ(GetTelopFontSize_S(h(), &size), TVAPI_OK);
    // A size of 200 is cut to 128 and the call still succeeds; the title's 30 further down is kept
    // as given.
    EXPECT_EQ(size, 128u);
    ASSERT_EQ(SetTitleFontSize_S(h(), 30), TVAPI_OK);
    ASSERT_EQ(GetTitleFontSize_S(h(), &size), TVAPI_OK);
    EXPECT_EQ(size, 30u);
    // A COLORREF holds red in its lowest byte and blue in its third, so this value is pure blue.
    const COLORREF blue = 0x00FF0000;
    COLORREF colour = 0;
    ASSERT_EQ(SetTitleBGColor_S(h(), &blue), TVAPI_OK);
    ASSERT_EQ(GetTitleBGColor_S(h(), &colour), TVAPI_OK);
    EXPECT_EQ(colour, blue);
    EXPECT_EQ(DisplayTitle_S(h(), "News"), TVAPI_OK);
    EXPECT_EQ(DisplayTitle_S(h(), nullptr), TVAPI_OK);
    ASSERT_EQ(SetChannelVisible_S(h(), 0), TVAPI_OK);
    surf().m_preview.pTelopInPlace->IsTelopEnabled(&enabled);
    EXPECT_EQ(enabled, 0u);
}

TEST_F(GlancerAccessors, NotificationsReachTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    // The window value is made up and gets refused, while a null window with message 0 is accepted
    // below.
    EXPECT_EQ(SetNotification_S(h(), reinterpret_cast<HWND>(0x1234), 0x8001, 5), TVAPI_ERR_INVALID_PARAM)
        << "the graph base's code for no window";
    EXPECT_EQ(SetNotification_S(h(), nullptr, 0, 0), TVAPI_OK);
}

TEST_F(GlancerAccessors, TheModeCheckOnlyAccessorsWriteNothing) {
    BITMAPINFO format{};
    ASSERT_EQ(InitTVSurf(h(), &format), TVAPI_OK);
    // The outputs start with recognisable values, so a write by one of these calls would show in
    // the comparisons.
    uint32_t list[4] = {9, 9, 9, 9}, count = 4;
    int32_t value = 1234;
    _VOICE_MODE mode = _VOICE_MODE(99);
    EXPECT_EQ(AutoTuning_S(h(), list, &count, INPUT_SOURCE_ANTENNA, 1), TVAPI_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(list[0], 9u);
    EXPECT_EQ(GetAudioVolume_S(h(), &value), TVAPI_OK);
    EXPECT_EQ(GetAudioBalance_S(h(), &value), TVAPI_OK);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(SetAudioVolume_S(h(), -5000), TVAPI_OK);
    EXPECT_EQ(SetAudioBalance_S(h(), 20000), TVAPI_OK);
    EXPECT_EQ(GetVoiceMode_S(h(), &mode), TVAPI_OK);
    EXPECT_EQ(mode, 99);
    EXPECT_EQ(SetVoiceMode_S(h(), VOICE_MODE_SUB), TVAPI_OK);
    EXPECT_TRUE(Silent(SimulatedCard::Instance()->Sound()));

    // In another mode, or with the object missing, 20; a null handle 18.
    CTVSurf* object = h()->pSurf;
    // nMode stays at surf here, so the missing object alone gives the state code. The pointer must
    // be put back, because TearDown closes the surf through it.
    h()->pSurf = nullptr;
    EXPECT_EQ(GetVoiceMode_S(h(), &mode), TVAPI_ERR_INVALID_STATE);
    // The null output makes no difference: the state is answered first.
    EXPECT_EQ(GetInputMode_S(h(), nullptr), TVAPI_ERR_INVALID_STATE);
    h()->pSurf = object;
    EXPECT_EQ(GetAudioVolume_S(nullptr, &value), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(SetChannelVisible_S(nullptr, 1), TVAPI_ERR_INVALID_HANDLE);
}

}  // namespace
