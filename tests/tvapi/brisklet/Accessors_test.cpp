// The capture mode's accessors: the mode check, tuning by number or by the handle's carrier
// table, the answers that are fixed (graph audio, bold title), the state codes, and the
// record-only object's refusals.

#include "CaptureRig.h"

namespace brisklettest {
namespace {

using Accessors = CaptureTest;

TEST_F(Accessors, BeginWithTheModeCheck) {
    uint32_t channel = 0;
    int32_t value = 0;
    EXPECT_EQ(GetChannel_C(nullptr, &channel), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(GetChannel_C(&handle, &channel), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(SetChannel_C(&handle, 4, 4), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(GetAudioVolume_C(&handle, &value), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(SetChannelVisible_C(&handle, TRUE), TVAPI_ERR_INVALID_STATE);
    handle.nMode = TVAPI_MODE_CAPTURE;  // the right mode, no object
    EXPECT_EQ(GetState_C(&handle, &value), TVAPI_ERR_INVALID_STATE);
    handle.nMode = TVAPI_MODE_IDLE;
}

TEST_F(Accessors, SetChannelTunesByNumberOrByTheTablesCarrier) {
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X240, 0), TVAPI_OK);
    auto& label = capture().m_Preview.pTelopInPlace;
    uint32_t shown = 0, labelMode = 99;

    // Element 3 (channel 4) at 0: by number, and the label shows the display channel.
    card()->ClearI2CLog();
    ASSERT_EQ(SetChannel_C(&handle, 5, 4), TVAPI_OK);
    EXPECT_EQ(card()->Channel(), 4);
    EXPECT_TRUE(card()->I2CLog().empty());
    label->GetTelopChannel(&shown);
    EXPECT_EQ(shown, 5u);

    // A carrier in the table: written with the intermediate frequency.
    handle.anRFFrequency[3] = 171250;
    handle.nIMFrequency = 58750;
    ASSERT_EQ(SetChannel_C(&handle, 7, 4), TVAPI_OK);
    const auto log = card()->I2CLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, devices::kTunerI2CAddress);
    EXPECT_EQ(log[0].divider, (171250u + 58750u) * 16 / 1000);
    EXPECT_EQ(log[0].control, devices::kBandHighVhf);
    label->GetTelopChannel(&shown);
    EXPECT_EQ(shown, 7u);

    // The cable table on the cable input; a channel without an entry tunes by number.
    ASSERT_EQ(SetInputMode_C(&handle, INPUT_SOURCE_CABLE), TVAPI_OK);
    label->GetTelopMode(&labelMode);
    handle.anCableFrequency[24] = 237250;
    card()->ClearI2CLog();
    ASSERT_EQ(SetChannel_C(&handle, 25, 25), TVAPI_OK);
    ASSERT_EQ(card()->I2CLog().size(), 1u);
    EXPECT_EQ(card()->I2CLog()[0].divider, (237250u + 58750u) * 16 / 1000);
    card()->ClearI2CLog();
    ASSERT_EQ(SetChannel_C(&handle, 64, 64), TVAPI_ERR_SET) << "no cable channel 64 to tune by number";
    EXPECT_TRUE(card()->I2CLog().empty());
}

TEST_F(Accessors, TheRecordOnlyObjectReturnsTheTunesResult) {
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X240, 0), TVAPI_OK);
    // As the record-only graph is: no label, marked record-only.
    capture().m_Preview.pTelopInPlace.reset();
    capture().m_bRecordOnly = 1;
    handle.anRFFrequency[5] = 183250;
    EXPECT_EQ(SetChannel_C(&handle, 6, 6), TVAPI_OK) << "a carrier written";
    EXPECT_EQ(card()->I2CLog().size(), 1u);
    EXPECT_EQ(SetChannel_C(&handle, 4, 4), TVAPI_OK) << "by number";
    EXPECT_EQ(card()->Channel(), 4);

    BOOL b = 0;
    uint32_t size = 0;
    EXPECT_EQ(SetChannelVisible_C(&handle, TRUE), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(IsVisible_C(&handle, &b), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(GetTelopFontSize_C(&handle, &size), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(IsWide_C(&handle, &b), TVAPI_ERR_INIT_FAILED) << "no label";
    // The saved rectangle stands in for the window.
    ASSERT_EQ(SetVideoWindowPos_C(&handle, 10, 20, 320, 240), TVAPI_OK);
    int32_t r[4] = {};
    ASSERT_EQ(tunerack::CPreview::GetSavedWindowPosition(&r[0], &r[1], &r[2], &r[3]), TVAPI_OK);
    EXPECT_EQ(r[2], 320);
    tunerack::CPreview::SetSavedWindowPosition(0, 0, 0, 0);
    EXPECT_EQ(SetInputMode_C(&handle, INPUT_SOURCE_COMPOSITE), TVAPI_OK);
}

TEST_F(Accessors, FixedAnswersAndTheGraphState) {
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_320X240, 0), TVAPI_OK);
    int32_t value = 0;
    BOOL b = 0;
    EXPECT_EQ(GetAudioVolume_C(&handle, &value), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(SetAudioVolume_C(&handle, 0), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(GetAudioBalance_C(&handle, &value), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(SetAudioBalance_C(&handle, 0), TVAPI_ERR_UNAVAILABLE);
    for (tag_TVAPI_HANDLE* h : {&handle, static_cast<tag_TVAPI_HANDLE*>(nullptr)}) {
        EXPECT_EQ(IsBoldTitle_C(h, &b), TVAPI_ERR_UNAVAILABLE);
        EXPECT_EQ(SetBoldTitle_C(h, TRUE), TVAPI_ERR_UNAVAILABLE);
    }
    EXPECT_EQ(GetState_C(&handle, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(SetVoiceMode_C(&handle, static_cast<_VOICE_MODE>(3)), TVAPI_ERR_SET);
    EXPECT_EQ(GetVideoProperty_C(&handle, static_cast<_VIDEO_PROP_ID>(10), &value), TVAPI_ERR_GET);
    EXPECT_EQ(SetVideoProperty_C(&handle, static_cast<_VIDEO_PROP_ID>(10), 0), TVAPI_ERR_SET);
    tag_VIDEO_PROP_RANGE range{};
    EXPECT_EQ(GetVideoPropertyRange_C(&handle, VIDEO_PROP_BRIGHTNESS, &range), TVAPI_OK);
    EXPECT_EQ(SetVideoProperty_C(&handle, VIDEO_PROP_BRIGHTNESS, range.lMax), TVAPI_OK);
    EXPECT_EQ(GetVideoProperty_C(&handle, VIDEO_PROP_BRIGHTNESS, &value), TVAPI_OK);
    EXPECT_EQ(value, range.lMax);
    EXPECT_EQ(SetNotification_C(&handle, host.hwnd(), 0x8001, 7), TVAPI_OK);
    EXPECT_EQ(SetNotification_C(&handle, reinterpret_cast<HWND>(0x5), 0x8001, 7), TVAPI_ERR_INVALID_PARAM);

    // The scan on the caller's thread, without progress messages.
    uint32_t list[62] = {};
    uint32_t count = 62;
    ASSERT_EQ(AutoTuning_C(&handle, list, &count, INPUT_SOURCE_ANTENNA, 0), TVAPI_OK);
    EXPECT_EQ(count, 9u) << "the simulated card's antenna stations";
    EXPECT_TRUE(host.messages(WM_AUTOTUNE_PROGRESS).empty());
}

}  // namespace
}  // namespace brisklettest
