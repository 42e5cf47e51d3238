// The simulated card's pictures as its capture filter delivers them: the band through each pin in
// each layout's format, snow without a station, the outside inputs' own pictures, the stall
// switch and the picture controls.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Band.h"
#include "CardDevices.h"
#include "Cardlink.h"
#include "DeviceTesting.h"
#include "IAMCrossbar.h"
#include "IAMTVTuner.h"
#include "IAMVideoProcAmp.h"
#include "SimulatedCard.h"
#include "SimulatedVideoSource.h"

namespace {

using namespace devices;
using media::DeviceCategory;
using media::MakeVideoType;
using media::MEDIASUBTYPE_RGB24;
using media::MEDIASUBTYPE_YUY2;
using media::S_OK;

// In units of 100 ns: 33.3667 ms a frame, or about 29.97 frames a second.
constexpr media::REFERENCE_TIME kFrameTime = 333667;
const std::string kCapture = std::string(kSimulatedCardName) + kCaptureSuffix;

// Only 320x240 gets a negative height, so yuy2(320, 240) asks for -240 while yuy2(352, 240) keeps
// 240.
media::MediaType yuy2(int32_t w, int32_t h) {
    return MakeVideoType(MEDIASUBTYPE_YUY2, w, h == 240 && w == 320 ? -h : h, kFrameTime);
}
media::MediaType rgb(int32_t w, int32_t h) {
    return MakeVideoType(MEDIASUBTYPE_RGB24, w, h, kFrameTime);
}

// Tests change the card through its tuner, crossbar or other controls and then judge the frames
// that a CaptureRun delivers. The card is one shared instance, so it is reset both before and
// after each test.
class SimulatedPicture : public testing::Test {
  protected:
    void SetUp() override {
        card_ = SimulatedCard::Instance();
        card_->Reset();
        tuner_ = testsupport::DeviceInterface<IAMTVTuner>(DeviceCategory::TvTuner,
                                                          std::string(kSimulatedCardName) + kTunerSuffix);
        crossbar_ = testsupport::DeviceInterface<IAMCrossbar>(
            DeviceCategory::Crossbar, std::string(kSimulatedCardName) + kCrossbarSuffix);
        ASSERT_TRUE(tuner_ && crossbar_);
    }
    void TearDown() override { card_->Reset(); }

    // The bands of `count` frames of one pin (false where a frame had none).
    struct Frames {
        std::vector<bool> read;
        std::vector<BandWord> words;
        std::vector<uint64_t> offsets;
        // The raw bytes of the final `keep` frames only; empty when keep is 0.
        std::vector<std::vector<uint8_t>> last;
    };
    // Appends to out. A failed ASSERT returns from this function alone, so the caller carries on
    // with fewer than count entries.
    static void take(testsupport::CaptureRun& run, int pin, const media::MediaType& type, int count,
                     Frames* out, int keep = 0) {
        const PictureFormat f = testsupport::FormatOf(type);
        std::vector<uint8_t> data;
        for (int i = 0; i < count; ++i) {
            uint64_t offset = 0;
            ASSERT_TRUE(run.Next(pin, &data, &offset)) << "frame " << i;
            ASSERT_EQ(data.size(), f.FrameBytes());
            BandWord w;
            out->read.push_back(ReadBand(data.data(), data.size(), f, &w));
            // Stored even when no band was read, so that read, words and offsets keep the same
            // index for the same frame.
            out->words.push_back(w);
            out->offsets.push_back(offset);
            // With count 2 and keep 1 only the frame at i = 1 is kept.
            if (i >= count - keep) out->last.push_back(data);
        }
    }

    std::shared_ptr<SimulatedCard> card_;
    media::InterfacePtr<IAMTVTuner> tuner_;
    media::InterfacePtr<IAMCrossbar> crossbar_;
};

// After channel 12 on antenna, 300 frames of each pin in each layout's formats read back as input
// 0, channel 12, with consecutive frame numbers that are the frames' media times.
TEST_F(SimulatedPicture, ThreeHundredFramesOfEveryLayoutCarryTheChannelAndConsecutiveNumbers) {
    ASSERT_EQ(tuner_->put_Channel(12, -1, -1), S_OK);
    const struct {
        const char* layout;
        media::MediaType capture, preview;
    } layouts[] = {
        {"640x480", yuy2(640, 480), yuy2(640, 480)},
        {"320x240", rgb(320, 240), yuy2(320, 240)},
        {"320x240 recording", yuy2(352, 240), yuy2(320, 240)},
        {"720x480", yuy2(720, 480), yuy2(720, 480)},
        {"720x240", yuy2(720, 240), yuy2(640, 240)},
        {"720x240 small", yuy2(720, 240), yuy2(320, 240)},
    };
    // The layouts run side by side, since 300 frames of each span about ten seconds at kFrameTime.
    // The tasks refer to entries of layouts, which must therefore outlive them; the get() calls at
    // the end see to that.
    std::vector<std::future<void>> runs;
    for (auto& l : layouts)
        runs.push_back(std::async(std::launch::async, [&l] {
            testsupport::CaptureRun run(kCapture, &l.capture, &l.preview);
            ASSERT_TRUE(run.ok()) << l.layout;
            ASSERT_EQ(run.Run(), S_OK) << l.layout;
            Frames pins[2];
            // Both pins are read at the same time, so neither has to wait until the other's 300
            // frames are taken. Each thread fills its own element of pins, which needs no lock.
            std::thread preview([&] { take(run, 1, l.preview, 300, &pins[1]); });
            take(run, 0, l.capture, 300, &pins[0]);
            // The preview thread uses run and pins, so it has to finish before the run is stopped
            // and the results are read.
            preview.join();
            EXPECT_EQ(run.Stop(), S_OK);
            for (int pin = 0; pin < 2; ++pin) {
                ASSERT_EQ(pins[pin].read.size(), 300u) << l.layout;
                for (size_t i = 0; i < 300; ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << l.layout << (pin ? " preview" : " capture") << " frame " << i);
                    ASSERT_TRUE(pins[pin].read[i]);
                    EXPECT_EQ(pins[pin].words[i].input, 0);
                    EXPECT_EQ(pins[pin].words[i].channel, 12);
                    // The band's frame number is compared with the low 16 bits of the offset:
                    // offset 65537 has to read as 1.
                    EXPECT_EQ(pins[pin].words[i].frame, uint32_t(pins[pin].offsets[i] & 0xFFFF));
                    // Offsets rising by exactly one mean that no frame was dropped or repeated on
                    // this pin.
                    EXPECT_EQ(pins[pin].offsets[i], pins[pin].offsets[0] + i);
                }
            }
        }));
    // Waits for each layout and rethrows an exception that its task ended with.
    for (auto& r : runs)
        r.get();
}

TEST_F(SimulatedPicture, EveryFormatOfEitherPinCarriesTheBandInItsRowOrder) {
    ASSERT_EQ(tuner_->put_Channel(8, -1, -1), S_OK);
    for (const FrameSize& s : kCaptureSizes)
        for (const media::MediaType& type : {yuy2(s.width, s.height), rgb(s.width, s.height),
                                             MakeVideoType(MEDIASUBTYPE_RGB24, s.width, -s.height)}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << type.bitmapHeader()->biHeight << " "
                                            << (type.subtype == MEDIASUBTYPE_RGB24 ? "RGB24" : "YUY2"));
            testsupport::CaptureRun run(kCapture, &type, &type);
            ASSERT_TRUE(run.ok());
            ASSERT_EQ(run.Run(), S_OK);
            for (int pin = 0; pin < 2; ++pin) {
                Frames f;
                // Takes two frames and judges the second, the one whose bytes are kept.
                take(run, pin, type, 2, &f, 1);
                ASSERT_TRUE(f.read[1]);
                EXPECT_EQ(f.words[1].channel, 8);
                if (type.subtype == MEDIASUBTYPE_RGB24) {  // read in the other row order it is not there
                    // Reading the same bytes with the row order reversed must fail; otherwise a
                    // picture delivered upside down could pass the check above.
                    PictureFormat flipped = testsupport::FormatOf(type);
                    flipped.bottomUp = !flipped.bottomUp;
                    BandWord w;
                    EXPECT_FALSE(ReadBand(f.last[0].data(), f.last[0].size(), flipped, &w));
                }
            }
        }
}

TEST_F(SimulatedPicture, EachInputShowsItsOwnPictureAndNothingReceivableIsSnow) {
    const media::MediaType type = yuy2(720, 480);
    // One run stays open through all the cases, so the sources are switched while frames are
    // flowing.
    testsupport::CaptureRun run(kCapture, &type, nullptr);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), S_OK);
    auto show = [&](int frames) {
        Frames f;
        take(run, 0, type, frames, &f);
        return f;
    };
    // The cases build on each other and must keep their order. The last one only routes back to
    // the tuner and expects input 3, channel 25, because the cable case left the tuner there. In
    // this table the band's input is 0 for antenna, 1 for composite, 2 for S-video and 3 for
    // cable.
    const struct {
        const char* what;
        std::function<void()> set;
        bool band;
        int input, channel;
    } cases[] = {
        {"antenna 12", [&] { tuner_->put_Channel(12, -1, -1); }, true, 0, 12},
        {"antenna 2 (nothing there)", [&] { tuner_->put_Channel(2, -1, -1); }, false, 0, 0},
        {"cable 25",
         [&] {
             // The input type is set first, so that 25 is tuned as a cable channel.
             tuner_->put_InputType(0, TunerInputCable);
             tuner_->put_Channel(25, -1, -1);
         },
         true, 3, 25},
        {"composite", [&] { crossbar_->Route(kCrossbarVideoDecoderOut, kCrossbarVideoComposite); }, true, 1,
         0},
        {"S-video", [&] { crossbar_->Route(kCrossbarVideoDecoderOut, kCrossbarVideoSVideo); }, true, 2, 0},
        {"no input", [&] { crossbar_->Route(kCrossbarVideoDecoderOut, kCrossbarNone); }, false, 0, 0},
        {"tuner again", [&] { crossbar_->Route(kCrossbarVideoDecoderOut, kCrossbarVideoTuner); }, true, 3,
         25},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.set();
        run.Drain(0);  // frames made before the change
        Frames f = show(5);
        for (size_t i = 0; i < f.read.size(); ++i) {
            ASSERT_EQ(f.read[i], k.band);
            // Snow carries no band word, so the zeros in those rows of the table are not compared.
            if (!k.band) continue;
            EXPECT_EQ(f.words[i].input, k.input);
            EXPECT_EQ(f.words[i].channel, k.channel);
        }
    }
}

TEST_F(SimulatedPicture, TheVendorLibrarysBandWordDecidesBetweenPictureAndSnow) {
    const media::MediaType type = yuy2(640, 480);
    testsupport::CaptureRun run(kCapture, &type, nullptr);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), S_OK);
    ASSERT_EQ(CARD_HWInit(), 1);
    // 252000 * 16 / 1000 = 4032, without remainder. The same divider is written in every round, so
    // only the band word can make the difference between picture and snow.
    const uint32_t divider = (193250 + 58750) * 16 / 1000;  // antenna 8, high VHF
    for (auto [band, picture] : {std::pair{kBandLowVhf, false}, {kBandUhf, false}, {kBandHighVhf, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << band);
        ASSERT_EQ(CARD_I2CWriteDWord(0xC2, divider, band), 1);
        Frames f;
        run.Drain(0);
        take(run, 0, type, 4, &f);
        for (bool read : f.read)
            EXPECT_EQ(read, picture);
        if (picture) {
            EXPECT_EQ(f.words.back().channel, 8);
        }
        // Starts at -1 so that a strength that was never filled in counts as no signal. The
        // tuner's report has to agree with what the frames show.
        int32_t strength = -1;
        tuner_->SignalPresent(&strength);
        EXPECT_EQ(strength > 0, picture);
    }
    // Pairs with the CARD_HWInit above.
    CARD_Free();
}

TEST_F(SimulatedPicture, AStalledCardDeliversNothingAndStillStops) {
    ASSERT_EQ(tuner_->put_Channel(12, -1, -1), S_OK);
    const media::MediaType type = yuy2(320, 240);
    testsupport::CaptureRun run(kCapture, &type, &type);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), S_OK);
    std::vector<uint8_t> data;
    // One delivered frame shows that the run works before the stall is set.
    ASSERT_TRUE(run.Next(0, &data, nullptr));
    card_->SetStalled(true);
    run.Drain(0, 0);                                              // those already made
    // The result is ignored on purpose, as this frame may or may not arrive. Only the 400 ms wait
    // after it, about twelve frame times, has to stay empty.
    run.Next(0, &data, nullptr, std::chrono::milliseconds(100));  // one being made
    EXPECT_FALSE(run.Next(0, &data, nullptr, std::chrono::milliseconds(400)));
    card_->SetStalled(false);
    EXPECT_TRUE(run.Next(0, &data, nullptr));
    // Stalled once more, so that Stop is tried while no frames are coming; it has to succeed in
    // under 11 seconds.
    card_->SetStalled(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(11));
}

// YUY2 keeps luma in the even bytes and chroma in the odd ones, so every second byte is summed:
// 16, 128, 32, 128 gives 24. An empty frame gives NaN, which fails any greater or less comparison.
double meanLuma(const std::vector<uint8_t>& yuy2) {
    double sum = 0;
    for (size_t i = 0; i < yuy2.size(); i += 2)
        sum += yuy2[i];
    return sum / (yuy2.size() / 2);
}

TEST_F(SimulatedPicture, ThePictureControlsChangeThePicture) {
    ASSERT_EQ(tuner_->put_Channel(12, -1, -1), S_OK);
    auto procAmp = testsupport::DeviceInterface<IAMVideoProcAmp>(DeviceCategory::VideoCapture, kCapture);
    ASSERT_TRUE(procAmp);
    const media::MediaType type = yuy2(720, 480);
    testsupport::CaptureRun run(kCapture, &type, nullptr);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), S_OK);
    // Drops the queued frames first, so that a picture made under the earlier setting is not
    // measured for the new one.
    auto frame = [&] {
        run.Drain(0);
        std::vector<uint8_t> data;
        EXPECT_TRUE(run.Next(0, &data, nullptr));
        return data;
    };
    const double normal = meanLuma(frame());
    ASSERT_EQ(procAmp->Set(VideoProcAmp_Brightness, 200, VideoProcAmp_Flags_Manual), S_OK);
    const double brighter = meanLuma(frame());
    EXPECT_GT(brighter, normal + 40);
    // Brightness goes back to 128 before contrast is changed, so the next frame differs from the
    // normal one by a single control.
    ASSERT_EQ(procAmp->Set(VideoProcAmp_Brightness, 128, VideoProcAmp_Flags_Manual), S_OK);
    ASSERT_EQ(procAmp->Set(VideoProcAmp_Contrast, 64, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_LT(meanLuma(frame()), normal - 20);
    ASSERT_EQ(procAmp->Set(VideoProcAmp_Contrast, 128, VideoProcAmp_Flags_Manual), S_OK);
    ASSERT_EQ(procAmp->Set(VideoProcAmp_ColorEnable, 0, VideoProcAmp_Flags_Manual), S_OK);
    auto grey = frame();
    // The odd bytes are chroma, and 128 is its neutral value, so without colour each of them must
    // be exactly that.
    for (size_t i = 1; i < grey.size(); i += 2)
        ASSERT_EQ(grey[i], 128) << "chroma at byte " << i;
    BandWord w;
    EXPECT_TRUE(
        ReadBand(grey.data(), grey.size(), testsupport::FormatOf(type), &w));  // the band stays readable
}

TEST_F(SimulatedPicture, TheTunerLocksAfterItsDelay) {
    // Set before the channel is chosen, so that the delay applies to that tuning and the first
    // SignalPresent still finds no lock.
    card_->SetLockDelay(std::chrono::milliseconds(120));
    ASSERT_EQ(tuner_->put_Channel(4, -1, -1), S_OK);
    // Starts at -1, which tells a reported strength of 0 from one that was not written.
    int32_t strength = -1;
    EXPECT_EQ(tuner_->SignalPresent(&strength), S_OK);
    EXPECT_EQ(strength, 0);
    int32_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    // AutoTune has to wait for the lock: it finds the channel, but not before the 120 ms have
    // passed, and the strength is above 0 afterwards.
    EXPECT_EQ(tuner_->AutoTune(6, &found), S_OK);
    EXPECT_EQ(found, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
    EXPECT_EQ(tuner_->SignalPresent(&strength), S_OK);
    EXPECT_GT(strength, 0);
}

}  // namespace
