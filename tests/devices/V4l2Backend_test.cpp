// The V4L2 backend over its fake device: what each device call does to the card (the fake's ioctl
// log), the card beside the simulated one in the device directory, and its streams split into the
// two pins.

#include <gtest/gtest.h>

#include <cstring>

#include "Band.h"
#include "CardDevices.h"
#include "DeviceTesting.h"
#include "FakeV4l2Device.h"
#include "IAMAnalogVideoDecoder.h"
#include "IAMCrossbar.h"
#include "IAMTVAudio.h"
#include "IAMTVTuner.h"
#include "IAMVideoProcAmp.h"
#include "V4l2SystemCalls.h"

namespace {

using namespace devices;
using media::DeviceCategory;
using media::S_OK;
using testsupport::FakeV4l2Device;
using Log = std::vector<std::string>;

// Calls the TV card's device interfaces over a fake V4L2 device and compares the complete list of
// ioctls the fake logged, or pulls frames from a running capture. The fixture finds the five
// interfaces by the fake's card name plus a suffix, so the fake has to exist before they are
// fetched and to outlive them. The log is emptied once they are ready, so a test sees just the
// entries of its own calls, in call order.
class V4l2Backend : public testing::Test {
  protected:
    void SetUp() override {
        fake_ = std::make_unique<FakeV4l2Device>();
        const std::string card = FakeV4l2Device::kCardName;
        tuner_ = testsupport::DeviceInterface<IAMTVTuner>(DeviceCategory::TvTuner, card + kTunerSuffix);
        audio_ = testsupport::DeviceInterface<IAMTVAudio>(DeviceCategory::TvAudio, card + kTvAudioSuffix);
        crossbar_ =
            testsupport::DeviceInterface<IAMCrossbar>(DeviceCategory::Crossbar, card + kCrossbarSuffix);
        decoder_ = testsupport::DeviceInterface<IAMAnalogVideoDecoder>(DeviceCategory::VideoCapture,
                                                                       card + kCaptureSuffix);
        procAmp_ = testsupport::DeviceInterface<IAMVideoProcAmp>(DeviceCategory::VideoCapture,
                                                                 card + kCaptureSuffix);
        ASSERT_TRUE(tuner_ && audio_ && crossbar_ && decoder_ && procAmp_);
        // The tests compare the whole log, so entries made while the interfaces were being fetched
        // would break them.
        fake_->ClearLog();
    }
    // The interfaces are released while the fake they work on still exists. The stream factory is
    // a global setting, so it is cleared here, which also happens when a failed ASSERT ends a test
    // early.
    void TearDown() override {
        tuner_.reset();
        audio_.reset();
        crossbar_.reset();
        decoder_.reset();
        procAmp_.reset();
        SetV4l2StreamFactory(nullptr);
        fake_.reset();
    }
    // Declared first and therefore destroyed last, after the interface pointers below.
    std::unique_ptr<FakeV4l2Device> fake_;
    media::InterfacePtr<IAMTVTuner> tuner_;
    media::InterfacePtr<IAMTVAudio> audio_;
    media::InterfacePtr<IAMCrossbar> crossbar_;
    media::InterfacePtr<IAMAnalogVideoDecoder> decoder_;
    media::InterfacePtr<IAMVideoProcAmp> procAmp_;
};

TEST_F(V4l2Backend, TheCardIsListedBesideTheSimulatedOneOnOneControlDescriptor) {
    for (auto category : {DeviceCategory::TvTuner, DeviceCategory::TvAudio, DeviceCategory::Crossbar,
                          DeviceCategory::VideoCapture}) {
        auto names = media::EnumerateDevices(category);
        // Fatal, because names[1] is read next. rfind with position 0 then tests for a prefix: it
        // can match at the start or not at all.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0].rfind("Brivon ", 0), 0u);
        EXPECT_EQ(names[1].rfind(FakeV4l2Device::kCardName, 0), 0u);
    }
    // The five interfaces held by the fixture share this one descriptor.
    EXPECT_EQ(fake_->OpenDescriptors(), 1);
}

TEST_F(V4l2Backend, ChannelsAreSetAsFrequenciesOfTheTablesInSixteenthsOfAMegahertz) {
    ASSERT_EQ(tuner_->put_Channel(12, -1, -1), S_OK);
    ASSERT_EQ(tuner_->put_Channel(2, -1, -1), media::S_FALSE);
    ASSERT_EQ(tuner_->put_InputType(0, TunerInputCable), S_OK);
    ASSERT_EQ(tuner_->put_Channel(25, -1, -1), S_OK);
    // The units are 1/16 MHz: 3476 / 16 = 217.25 MHz for channel 12, 97.25 for channel 2 and
    // 237.25 for cable channel 25. Channel 2 is tuned although it answers S_FALSE. Four calls give
    // three entries, as changing the input type does not tune by itself.
    EXPECT_EQ(fake_->Log(), (Log{"S_FREQUENCY 3476", "S_FREQUENCY 1556", "S_FREQUENCY 3796"}));
}

TEST_F(V4l2Backend, CrossbarRoutesChooseInputsAndTheRouteToNoSoundMutes) {
    ASSERT_EQ(crossbar_->Route(0, 0), S_OK);
    ASSERT_EQ(crossbar_->Route(1, 4), S_OK);
    ASSERT_EQ(crossbar_->Route(0, 2), S_OK);
    ASSERT_EQ(crossbar_->Route(0, 1), S_OK);
    ASSERT_EQ(crossbar_->Route(1, -1), S_OK);
    ASSERT_EQ(crossbar_->Route(1, 3), S_OK);
    // Output 0 is the picture and output 1 the sound. Picture inputs 0, 2 and 1 become card inputs
    // 1, 2 and 0, so the numbers are mapped, not passed through. Sound inputs 4 and 3 both just
    // unmute, and -1 mutes.
    EXPECT_EQ(fake_->Log(), (Log{"S_INPUT 1", "S_CTRL mute 0", "S_INPUT 2", "S_INPUT 0", "S_CTRL mute 1",
                                 "S_CTRL mute 0"}));
}

TEST_F(V4l2Backend, TheDecoderSetsNtscMAsBroadcastInJapan) {
    ASSERT_EQ(decoder_->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
    // The plain NTSC-M request has to reach the card as the Japanese variant, whose black level
    // differs.
    EXPECT_EQ(fake_->Log(), (Log{"S_STD NTSC-M-JP"}));
}

TEST_F(V4l2Backend, SoundModesBecomeTheTunersAudioModes) {
    // The modes are bit masks: 0x10, 0x20 and 0x40 are the languages, 0x02 is stereo and 0x01
    // mono. A language bit wins over the stereo bit, so 0x12 and 0x10 both give LANG1.
    for (int32_t mode : {0x12, 0x22, 0x42, 0x01, 0x02, 0x10})
        ASSERT_EQ(audio_->put_TVAudioMode(mode), S_OK) << mode;
    EXPECT_EQ(fake_->Log(), (Log{"S_TUNER LANG1", "S_TUNER LANG2", "S_TUNER LANG1_LANG2", "S_TUNER MONO",
                                 "S_TUNER STEREO", "S_TUNER LANG1"}));
}

TEST_F(V4l2Backend, PictureControlsAreTheCardsControls) {
    ASSERT_EQ(procAmp_->Set(VideoProcAmp_Brightness, 140, VideoProcAmp_Flags_Manual), S_OK);
    ASSERT_EQ(procAmp_->Set(VideoProcAmp_Hue, -20, VideoProcAmp_Flags_Manual), S_OK);
    ASSERT_EQ(procAmp_->Set(VideoProcAmp_ColorEnable, 0, VideoProcAmp_Flags_Manual), S_OK);
    // An unknown property and a value out of range get different errors, and neither reaches the
    // card: the log below holds just the three accepted settings.
    EXPECT_EQ(procAmp_->Set(VideoProcAmp_Gamma, 100, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(procAmp_->Set(VideoProcAmp_Contrast, 128, VideoProcAmp_Flags_Manual), media::E_INVALIDARG);
    int32_t value = -1, flags = 0;
    // The card has a colour killer, the inverse of ColorEnable: 0 is written as 1 and must read
    // back as 0. Starting from -1 shows that Get filled the value in.
    ASSERT_EQ(procAmp_->Get(VideoProcAmp_ColorEnable, &value, &flags), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(fake_->Log(), (Log{"S_CTRL brightness 140", "S_CTRL hue -20", "S_CTRL color-killer 1"}));
}

TEST_F(V4l2Backend, OneDeviceStreamFeedsBothPinsInTheirFormats) {
    SetV4l2StreamFactory("videotestsrc");
    // For RGB a positive height means the bottom row comes first, a negative one the top row.
    // 333667 units of 100 ns are one frame at 29.97 per second.
    const media::MediaType bottomUp = media::MakeVideoType(media::MEDIASUBTYPE_RGB24, 320, 240, 333667);
    const media::MediaType topDown = media::MakeVideoType(media::MEDIASUBTYPE_RGB24, 320, -240, 333667);
    testsupport::CaptureRun run(std::string(FakeV4l2Device::kCardName) + kCaptureSuffix, &bottomUp, &topDown);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), S_OK);
    std::vector<uint8_t> capture, preview;
    ASSERT_TRUE(run.Next(0, &capture, nullptr));
    ASSERT_TRUE(run.Next(1, &preview, nullptr));
    // 320 * 3 = 960 bytes is already a multiple of four, so the rows have no padding.
    const size_t stride = 320 * 3;
    ASSERT_EQ(capture.size(), stride * 240);
    ASSERT_EQ(preview.size(), stride * 240);
    // The same picture, its rows in the other order.
    for (size_t y = 0; y < 240; ++y)
        ASSERT_EQ(0, std::memcmp(&capture[y * stride], &preview[(239 - y) * stride], stride)) << "row " << y;
    // The first and last rows must differ, or the flipped comparison could not tell the two orders
    // apart.
    EXPECT_NE(0, std::memcmp(&capture[0], &capture[239 * stride], stride));
    EXPECT_EQ(run.Stop(), S_OK);
    // A second run asks for two different widths from the one stream. YUY2 takes two bytes a
    // pixel, so the sizes are 345600 and 153600 bytes; the negative height does not change the
    // size.
    const media::MediaType field = media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 720, 240, 333667);
    const media::MediaType small = media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 320, -240, 333667);
    testsupport::CaptureRun again(std::string(FakeV4l2Device::kCardName) + kCaptureSuffix, &field, &small);
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again.Run(), S_OK);
    ASSERT_TRUE(again.Next(0, &capture, nullptr));
    ASSERT_TRUE(again.Next(1, &preview, nullptr));
    EXPECT_EQ(capture.size(), 720u * 240 * 2);
    EXPECT_EQ(preview.size(), 320u * 240 * 2);
}

TEST_F(V4l2Backend, TuningWorksWhileNoStreamRuns) {
    // No graph, no stream: the controls have a descriptor of their own.
    int32_t found = 0, strength = 0;
    ASSERT_EQ(tuner_->AutoTune(4, &found), S_OK);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(tuner_->SignalPresent(&strength), S_OK);
    EXPECT_EQ(strength, 0xFFFF);
    // Channel 4 lies at 171.25 MHz, or 2740 units. Multiplying before dividing keeps the quarter
    // megahertz, which would otherwise be lost and give 2736.
    EXPECT_EQ(fake_->FrequencyUnits(), 171250u * 16 / 1000);
}

}  // namespace
