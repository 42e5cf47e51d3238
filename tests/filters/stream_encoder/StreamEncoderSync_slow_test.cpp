// A minute of media whose video clock runs 0.5% slow against its audio: with the audio sync the
// video ends with the audio, without it about nine frames behind.

#include <gtest/gtest.h>

#include "AvMarks.h"
#include "TempDir.h"

namespace {

using namespace ferrolite::testing;

TEST(StreamEncoderSyncMinute, AVideoClockHalfAPercentSlowFollowsTheAudio) {
    if (!testsupport::run("command -v ffmpeg >/dev/null").ok()) GTEST_SKIP() << "no ffmpeg";
    EncoderStore store;
    testsupport::TempDir dir;
    expectVideoFollowsAudio(store, dir.path() + "/out.mpg", 5, 60);
}

}  // namespace
