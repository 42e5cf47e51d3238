// Watching television with a delay: the simulated card recorded into the growing file and that
// file played 3 s later, as the main program starts it. The picture shown trails the live one by
// the time recorded before the player started, the duration grows with the recording, a pause adds
// its length to the delay and the jump to live comes back to 5 s behind.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "TimeShiftRig.h"
#include "support/Waits.h"

namespace timeshifttest {
namespace {

using Clock = std::chrono::steady_clock;

class TimeShiftViewing : public TimeShiftTest {
  protected:
    // Seconds since the picture shown reached the encoder: how far it trails the live picture.
    std::optional<double> delay() {
        const int frame = rewindletest::ShownBandFrame(play(), handle.nChannel);
        if (frame < 0) return std::nullopt;
        const auto now = Clock::now();
        const std::vector<holdspooltest::EncoderBandWatch::Frame> frames = watch_->Frames();
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->banded && it->band.channel == handle.nChannel &&
                static_cast<int>(it->band.frame) == frame)
                return std::chrono::duration<double>(now - it->at).count();
        return std::nullopt;
    }
    double delayNow() {
        return rewindletest::DelayNow([this] { return delay(); });
    }
    double reach(double target, double tolerance, std::chrono::milliseconds bound) {
        return rewindletest::ReachDelay([this] { return delay(); }, target, tolerance, bound);
    }
    int64_t duration() { return rewindletest::PlayDuration(&handle); }
    int64_t position() { return rewindletest::PlayPosition(&handle); }
    double sinceRecordingStart() const {
        return std::chrono::duration<double>(Clock::now() - recordingStarted).count();
    }

    ~TimeShiftViewing() override { watch_.reset(); }  // off the encoder before the graph goes

    std::unique_ptr<holdspooltest::EncoderBandWatch> watch_;
};

TEST_F(TimeShiftViewing, TrailsTheLivePicturePausesAndJumpsToLive) {
    ASSERT_EQ(startTimeShift(HostWait(kKbps),
                             [&] {
                                 watch_ = std::make_unique<holdspooltest::EncoderBandWatch>(
                                     record().m_MPEG2Enc.pEncoder);
                             }),
              TVAPI_OK);
    const double startedAt = sinceRecordingStart();
    ASSERT_TRUE(testsupport::pollFor([&] { return rewindletest::ShownFrames(play()) > 30; }, 10s));

    // Played from the file's start: the delay is the time recorded before the player started.
    const double d0 = delayNow();
    EXPECT_NEAR(d0, startedAt, 1.0) << "trails the live picture by the time since the recording began";
    RecordProperty("delay_at_start", std::to_string(d0));
    RecordProperty("recorded_before_start", std::to_string(startedAt));

    // The duration grows a second a second, and duration less position is the delay.
    const int64_t dur1 = duration();
    const auto at1 = Clock::now();
    std::this_thread::sleep_for(6s);
    const int64_t dur2 = duration();
    const auto at2 = Clock::now();
    const double rate = (dur2 - dur1) / 1e7 / std::chrono::duration<double>(at2 - at1).count();
    EXPECT_NEAR(rate, 1.0, 0.02) << "seconds of duration a second";
    RecordProperty("duration_rate", std::to_string(rate));
    const double d1 = delayNow();
    const double ahead = (duration() - position()) / 1e7;
    EXPECT_NEAR(ahead, d1, 0.5) << "duration less position";
    RecordProperty("duration_less_position_less_delay", std::to_string(ahead - d1));

    // Paused 10 s: 10 s more behind.
    ASSERT_EQ(PauseTimeShiftPlay(&handle), TVAPI_OK);
    std::this_thread::sleep_for(10s);
    ASSERT_EQ(StartTimeShiftPlay(&handle), TVAPI_OK);
    std::this_thread::sleep_for(1s);
    const double d2 = delayNow();
    EXPECT_NEAR(d2 - d1, 10.0, 0.5) << "the pause adds its length";
    RecordProperty("pause_added", std::to_string(d2 - d1));

    // The main program's jump to live: 5 s behind, within a second.
    const auto jump = Clock::now();
    ASSERT_EQ(SetPlayingPosition_T(&handle, duration() - 50000000, 1, 1), TVAPI_OK);
    const double d3 = reach(5.0, 0.7, 1s);
    EXPECT_NEAR(d3, 5.0, 0.7) << "jump to live";
    EXPECT_LE(Clock::now() - jump, 1100ms);
    RecordProperty("delay_after_jump", std::to_string(d3));

    watch_.reset();
    EXPECT_EQ(stopTimeShift(), TVAPI_OK);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(line1Muted(), 0);
}

}  // namespace
}  // namespace timeshifttest
