// The time-shift player against a recording that grows in real time (laid down at the pace of its
// clock references, as the recorder writes it): the delay behind the live picture, the duration
// growing with the recording, pause, jump to live and rewind, and the bilingual sound choice.

#include <gtest/gtest.h>

#include "PlayerFixture.h"
#include "support/TempDir.h"
#include "support/Waits.h"

namespace rewindletest {
std::string* PlayerTest::file_ = nullptr;

namespace {

using windreltest::kMainHz;
using windreltest::kSubHz;

class RewindlePlay : public PlayerTest {
  protected:
    // Seconds the picture shown trails the live picture; nothing before a band is read.
    std::optional<double> delay() const {
        const int frame = shownFrame();
        if (frame <= 0) return std::nullopt;
        return writer_->LiveSeconds() - (frame - 1) * kFrameSeconds;
    }
    double delayNow() const {
        return DelayNow([this] { return delay(); });
    }
    int64_t duration() { return PlayDuration(&handle); }
    int64_t position() { return PlayPosition(&handle); }
    double reach(double target, double tolerance, std::chrono::milliseconds bound) {
        return ReachDelay([this] { return delay(); }, target, tolerance, bound);
    }
    // A quarter second of sound measured as it is played.
    bool settle() {
        int64_t from = 0, now = 0;
        sound()->GetRenderedFrames(&from);
        return testsupport::pollFor(
            [&] { return sound()->GetRenderedFrames(&now) == media::S_OK && now > from + 24000; }, 5s);
    }

    testsupport::TempDir temp_;
    std::unique_ptr<PacedRecording> writer_;
};

TEST_F(RewindlePlay, FollowsTheRecordingPausesJumpsToLiveAndRewinds) {
    writer_ = std::make_unique<PacedRecording>(recording(), temp_.file("timeshift.mpg"));
    ASSERT_TRUE(writer_->ok());
    writer_->Start();
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(open(temp_.file("timeshift.mpg")), TVAPI_OK);
    ASSERT_EQ(StartTimeShiftPlay(&handle), TVAPI_OK);
    const double startedAt = writer_->LiveSeconds();
    ASSERT_TRUE(testsupport::pollFor([&] { return frames() > 30; }, 10s));

    // Played from the file's start: the delay is the time since the recording began.
    const double d0 = delayNow();
    EXPECT_NEAR(d0, startedAt, 1.0) << "trails the live picture by the time recorded before the start";
    int32_t state = -1;
    EXPECT_EQ(GetState_TP(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 2);

    // The duration grows with the recording, and duration less position is the delay.
    const int64_t dur1 = duration();
    const double at1 = writer_->LiveSeconds();
    std::this_thread::sleep_for(6s);
    const int64_t dur2 = duration();
    const double at2 = writer_->LiveSeconds();
    const double rate = (dur2 - dur1) / 1e7 / (at2 - at1);
    EXPECT_NEAR(rate, 1.0, 0.02) << "seconds of duration a second";
    RecordProperty("duration_rate", std::to_string(rate));
    const double d1 = delayNow();
    EXPECT_NEAR((duration() - position()) / 1e7, d1, 0.5) << "duration less position";

    // Paused 10 s: 10 s more behind.
    ASSERT_EQ(PauseTimeShiftPlay(&handle), TVAPI_OK);
    std::this_thread::sleep_for(10s);
    ASSERT_EQ(StartTimeShiftPlay(&handle), TVAPI_OK);
    std::this_thread::sleep_for(1s);
    const double d2 = delayNow();
    EXPECT_NEAR(d2 - d1, 10.0, 0.5) << "the pause adds its length";

    // The main program's jump to live: 5 s behind, within a second.
    const auto jump = Clock::now();
    ASSERT_EQ(SetPlayingPosition_T(&handle, duration() - 50000000, 0, 0), TVAPI_OK);
    const double d3 = reach(5.0, 0.7, 1s);
    EXPECT_NEAR(d3, 5.0, 0.7) << "jump to live";
    EXPECT_LE(Clock::now() - jump, 1100ms);

    // Back 10 s from the position.
    std::this_thread::sleep_for(1s);
    const double d4 = delayNow();
    ASSERT_EQ(SetPlayingPosition_T(&handle, position() - 100000000, 0, 0), TVAPI_OK);
    EXPECT_NEAR(reach(d4 + 10.0, 0.7, 1500ms), d4 + 10.0, 0.7) << "rewound 10 s";

    // The bilingual choice: main or sub sound on both channels.
    struct Case {
        _VOICE_MODE mode;
        double hz;
    } cases[] = {{VOICE_MODE_MAIN, kMainHz}, {VOICE_MODE_SUB, kSubHz}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(SetVoiceMode_TP(&handle, c.mode), TVAPI_OK);
        _VOICE_MODE got = VOICE_MODE_MONO;
        EXPECT_EQ(GetVoiceMode_TP(&handle, &got), TVAPI_OK);
        EXPECT_EQ(got, c.mode);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(settle());
        EXPECT_NEAR(tone(0), c.hz, 20) << "left";
        EXPECT_NEAR(tone(1), c.hz, 20) << "right";
    }
    EXPECT_EQ(StopTimeShiftPlay(&handle), TVAPI_OK);
    EXPECT_EQ(CloseTimeShiftPlay(&handle), TVAPI_OK);
    writer_->Stop();
}

}  // namespace
}  // namespace rewindletest
