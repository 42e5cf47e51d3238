// Audio and video of one running time decode together: a white frame and a click sent at the same
// moment are shown at the same moment, and a video clock that runs slow is pulled to the audio.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "AvMarks.h"
#include "TempDir.h"

namespace {

using namespace ferrolite::testing;

class StreamEncoderSync : public ::testing::Test {
  protected:
    EncoderStore store_;
    testsupport::TempDir dir_;
    std::string file_ = dir_.path() + "/out.mpg";
};

TEST_F(StreamEncoderSync, AFlashAndAClickAtOneRunningTimeDecodeTogether) {
    if (!testsupport::run("command -v ffmpeg >/dev/null").ok()) GTEST_SKIP() << "no ffmpeg";
    MarkedSources marks;
    marks.frames = 60;
    marks.flashFrames = {15};
    const Outcome o = runToEnd(marks.Line(file_), 30, [&](GstElement* p) { marks.Mark(p); });
    ASSERT_TRUE(o.eos);
    ASSERT_TRUE(o.errors.empty());
    const std::vector<double> offsets = markOffsets(file_, 1);
    ASSERT_EQ(offsets.size(), 1u);
    std::printf("video - audio at the flash: %.4f s\n", offsets[0]);
    EXPECT_LE(std::abs(offsets[0]), 0.040) << "video - audio " << offsets[0] << " s";
}

// The same rule as the minute-long run, with a clock 5% slow over 6 s.
TEST_F(StreamEncoderSync, AVideoClockFivePercentSlowFollowsTheAudio) {
    if (!testsupport::run("command -v ffmpeg >/dev/null").ok()) GTEST_SKIP() << "no ffmpeg";
    expectVideoFollowsAudio(store_, file_, 50, 6);
}

}  // namespace
