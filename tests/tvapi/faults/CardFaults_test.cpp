// A card that stalls for three seconds mid-recording and one that loses 30% of its frames: the
// stream stays valid, the missing frames are coded as repeats on the 29.97 Hz time base, and the
// sound stays within 40 ms of the picture (measured at a retune, which switches both at once).

#include <thread>

#include "CardConfig.h"
#include "Judges.h"
#include "RecordingRig.h"

namespace faultstest {
namespace {

using namespace std::chrono_literals;
using namespace tvapi;

constexpr double kFrameRate = 30000.0 / 1001;
// Under the thread checker the encoder codes far fewer than 30 frames a second, so a recording
// long enough for a stall cannot be judged by its timing there; its stream still is.
#if defined(__SANITIZE_THREAD__)
constexpr bool kRealTime = false;
#else
constexpr bool kRealTime = true;
#endif

class CardFaults : public brisklettest::RecordingTest {
  protected:
    // Layout 2's preview recording of channel 4, retuned to channel 6 at `retuneAt`, `length` long;
    // `during` runs on the test's thread at `faultAt`.
    std::string record(std::chrono::milliseconds faultAt, const std::function<void()>& during,
                       std::chrono::milliseconds retuneAt, std::chrono::milliseconds length) {
        const std::string rec = file();
        EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X480, 0), TVAPI_OK);
        EXPECT_EQ(StartPreview(&handle), TVAPI_OK);
        EXPECT_EQ(StartCaptureToHDD(&handle, rec.c_str(), 4000, 224000, 2, 0, 0), TVAPI_OK);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(start + faultAt);
        during();
        std::this_thread::sleep_until(start + retuneAt);
        EXPECT_EQ(SetChannel_C(&handle, 6, 6), TVAPI_OK);
        std::this_thread::sleep_until(start + length);
        EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
        return rec;
    }

    // The stream is valid, every wall-clock frame is a picture, and (when `timed`) each picture
    // and the sound are in step.
    void judge(const std::string& rec, std::chrono::milliseconds length, bool timed = true) {
        EXPECT_EQ(DecodeErrors(rec), "");
        const std::vector<Picture> pictures = Pictures(rec);
        ASSERT_GT(pictures.size(), 100u);
        const double span = pictures.back().time - pictures.front().time;
        EXPECT_NEAR((pictures.size() - 1) / kFrameRate, span, 0.1) << "29.97 Hz pictures throughout";
        EXPECT_GE(span, std::chrono::duration<double>(length).count() - 1.5) << "the missing time is coded";
        if (!timed) return;
        // Picture time follows the card's frame numbers: the missing ones were coded as repeats. A
        // repeat shows a neighbouring frame, so a run of pictures of one frame (as long as the gap)
        // holds that frame at its own time.
        for (size_t run = 0, end; run < pictures.size(); run = end) {
            const uint32_t frame = pictures[run].frame;
            double nearest = 1e9;
            for (end = run; end < pictures.size() && pictures[end].frame == frame; ++end) {
                const double late = pictures[end].time - pictures.front().time -
                                    (frame - pictures.front().frame) / kFrameRate;
                if (std::abs(late) < std::abs(nearest)) nearest = late;
            }
            EXPECT_LE(std::abs(nearest), 0.2)
                << "frame " << frame << " (" << end - run << " pictures), s late";
            if (end < pictures.size()) {
                EXPECT_GT(pictures[end].frame, frame) << "the frames keep their order";
            }
        }
        const devices::CardConfig stations = devices::DefaultCardConfig();
        const double offset = RetuneOffset(rec, 6, stations.Find(devices::TunerInputAntenna, 171250)->toneHz,
                                           stations.Find(devices::TunerInputAntenna, 183250)->toneHz);
        EXPECT_LE(std::abs(offset), 0.040) << "sound minus picture at the retune, s";
    }
};

TEST_F(CardFaults, AThreeSecondStallIsCodedAsRepeatsInStep) {
    record(3s, [] {
        card()->SetStalled(true);
        std::this_thread::sleep_for(3s);
        card()->SetStalled(false);
    }, 8s, 10s);
    judge(file(), 10s, kRealTime);
}

TEST_F(CardFaults, ThirtyPercentFrameLossIsCodedAsRepeatsInStep) {
    record(0s, [] { card()->SetFrameLoss(30); }, 4s, 7s);
    judge(file(), 7s);
    const auto sum = encoderValue("SumFrame"), dropped = encoderValue("DroopedFrame");
    ASSERT_TRUE(sum && dropped);
    EXPECT_NEAR(static_cast<double>(*dropped) / *sum, 0.3, 0.05) << "the lost frames are counted";
}

}  // namespace
}  // namespace faultstest
