// Playing a recording: the pictures at 29.97 a second in band order, the duration ffprobe reads,
// the position in step with the pictures, seeks absolute, relative and to key pictures (playing
// and before the first start), the speed, a stop that starts again from the first picture, and
// the end reaching the notification window. Rates are measured over the whole run.

#include <gtest/gtest.h>

#include <sstream>

#include "GraphEvents.h"
#include "MediaSeeking.h"
#include "PlayerFixture.h"
#include "media/LiveRecording.h"
#include "support/TempDir.h"
#include "support/Waits.h"

namespace windreltest {
// Plays recordings through the exported calls and judges the result by the band number in the
// pictures shown, the count of pictures, the reported position and the sound that comes out. A
// test opens a file, makes any seek, speed or notification setting it needs before the start, then
// starts and waits for a picture or a message. ffprobe and ffmpeg give independent figures for
// durations, key pictures and the last decodable picture. Tolerances allow for playback moving on
// between two readings.
std::string* PlayerTest::file_ = nullptr;

namespace {

constexpr uint32_t kAbsolute = media::AM_SEEKING_AbsolutePositioning;
constexpr uint32_t kRelative = media::AM_SEEKING_RelativePositioning;
constexpr uint32_t kKeyFrame = media::AM_SEEKING_SeekToKeyFrame;
// Lies in the range Windows leaves to applications, from 0x8000, so no system message can be
// mistaken for it.
constexpr UINT kNotify = 0x8123;

// The band frame a media time shows (the picture that covers it).
int frameAt(double seconds) {
    // Picture n starts at (n - 1) * kFrameSeconds, so 5.0 s gives 149.85, cut to 149, plus 1:
    // picture 150. The small addend keeps a time exactly on a picture's start from falling to the
    // picture before through rounding.
    return static_cast<int>(seconds / kFrameSeconds + 1e-6) + 1;
}

class PlayTest : public PlayerTest {
  protected:
    // Pictures shown over `span`, the frames per second measured from the first to the last, and
    // whether the band's numbers only rose.
    struct Run {
        // Counts the steps after the first new picture, not that picture itself, to match the time
        // measured from it.
        int64_t shown = 0;
        double perSecond = 0;
        bool inOrder = true;
        int first = -1, last = -1;
    };
    // Polls the picture count every millisecond and reads the band when it has risen. The clock
    // restarts at the first new picture, so the wait for it does not lower the rate: 120 further
    // pictures in 4.004 s give 29.97. The span itself still runs from the call.
    Run watch(std::chrono::milliseconds span) {
        Run r;
        int64_t seen = frames();
        auto start = Clock::now(), lastAt = start;
        int64_t firstCount = -1;
        const auto until = start + span;
        while (Clock::now() < until) {
            // The count may rise by more than one between polls. All of those pictures are
            // counted, but only the latest band number is read.
            const int64_t n = frames();
            if (n > seen) {
                seen = n;
                const int f = shownFrame();
                if (firstCount < 0) {
                    firstCount = n;
                    start = Clock::now();
                    r.first = f;
                } else if (f <= r.last) {
                    // A repeated number breaks the order as well as a lower one.
                    r.inOrder = false;
                }
                r.last = f;
                lastAt = Clock::now();
            }
            std::this_thread::sleep_for(1ms);
        }
        r.shown = seen - firstCount;
        const double took = std::chrono::duration<double>(lastAt - start).count();
        // With fewer than two new pictures no time has passed between first and last, and the rate
        // stays 0 instead of dividing by zero.
        if (took > 0) r.perSecond = r.shown / took;
        return r;
    }
    uint32_t seek(double seconds, uint32_t flags) {
        // Positions are in units of 100 ns, so 5.0 s is 50,000,000. A relative seek may be
        // negative: -2.0 s is -20,000,000.
        return SetPlayingPosition_FP(&handle, static_cast<int64_t>(seconds * 1e7), flags);
    }
};

TEST_F(PlayTest, PlaysAtTheFrameRateInBandOrderWithItsDurationAndPosition) {
    openFixture();
    int64_t duration = 0;
    ASSERT_EQ(GetDuration_FP(&handle, &duration), TVAPI_OK) << "known before the first start";
    // ffprobe is told to print the bare number, without section or key names, so that stod can
    // read it.
    const double probed = std::stod(
        testsupport::capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + *file_ + "'"));
    EXPECT_NEAR(duration / 1e7, probed, kFrameSeconds);

    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    int32_t state = -1;
    EXPECT_EQ(GetState_FP(&handle, &state), TVAPI_OK);
    // The tests meet three states: 0 stopped, 1 paused and 2 running.
    EXPECT_EQ(state, 2);
    const auto first = nextShown(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame, 1) << "the first picture";
    const Run r = watch(4s);
    EXPECT_TRUE(r.inOrder);
    EXPECT_NEAR(r.perSecond, 30000.0 / 1001, 0.03 * 29.97) << r.shown << " pictures";
    // Pictures shown twice would raise the count but not the band number. If 120 are counted, the
    // number must have gone up by at least 118; the two spare cover the count and the band being
    // read at slightly different moments.
    EXPECT_GE(r.last - r.first, r.shown - 2) << "each picture counted is the next one";
    // The position and the picture shown, read together, agree within a few pictures.
    for (int i = 0; i < 5; ++i) {
        const int64_t p = position();
        const int f = shownFrame();
        // Band numbers start at 1 and positions at 0, hence the added 1: 5.005 s is 150 picture
        // lengths in, which is picture 151.
        EXPECT_NEAR(f, p / 1e7 / kFrameSeconds + 1, 3.0);
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(PauseFilePlay(&handle), TVAPI_OK);
    EXPECT_EQ(GetState_FP(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 1);
    const int64_t held = position();
    // About nine pictures' time, long enough for a clock that was still running to show.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(position(), held) << "paused, the position stays";
}

TEST_F(PlayTest, AnAbsoluteSeekShowsItsPictureBeforeTheFirstStartAndWhilePlaying) {
    openFixture();
    ASSERT_EQ(seek(5.0, kAbsolute), TVAPI_OK);
    EXPECT_NEAR(position() / 1e7, 5.0, 1e-3) << "the stopped graph reports it";
    const auto start = Clock::now();
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    auto shown = nextShown(0);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->frame, 150, 2) << "set before the first start";
    EXPECT_LT(shown->at - start, 1s);

    std::this_thread::sleep_for(300ms);
    // One jump forward and two back, to pictures 360, 150 and 15, so both directions are tried
    // while playing.
    for (double target : {12.0, 5.0, 0.5}) {
        SCOPED_TRACE(target);
        // The old picture and count must be read before the seek: they are what firstAwayFrom is
        // given to tell the new place from the old one.
        const int from = shownFrame();
        const int64_t count = frames();
        const auto called = Clock::now();
        ASSERT_EQ(seek(target, kAbsolute), TVAPI_OK);
        shown = firstAwayFrom(from, count);
        ASSERT_TRUE(shown);
        EXPECT_NEAR(shown->frame, frameAt(target), 2);
        EXPECT_LT(shown->at - called, 1s);
        std::this_thread::sleep_for(200ms);
    }
}

TEST_F(PlayTest, RelativeAndKeyFrameSeeksBehaveAsNamed) {
    // The key pictures, from ffprobe.
    std::istringstream types(
        testsupport::capture("ffprobe -v error -select_streams v -show_entries frame=pict_type "
                             "-of csv=p=0 '" +
                             *file_ + "' | grep -E '^[IPB]'"));
    std::vector<int> keys;
    std::string t;
    for (int n = 1; std::getline(types, t); ++n)
        if (t.rfind("I", 0) == 0) keys.push_back(n);
    ASSERT_GT(keys.size(), 3u);
    // The keys are in rising order, so the last one not past the frame wins. With keys at 1, 16
    // and 31, frame 20 gives 16.
    auto keyAtOrBefore = [&](int frame) {
        int k = 1;
        for (int key : keys)
            if (key <= frame) k = key;
        return k;
    };

    openFixture();
    ASSERT_EQ(seek(5.0, kAbsolute | kKeyFrame), TVAPI_OK);
    // The position must be the key picture's own start, not the 5.0 s asked for. A key at picture
    // 136 would read 135 * kFrameSeconds, about 4.505 s.
    EXPECT_NEAR(position() / 1e7, (keyAtOrBefore(150) - 1) * kFrameSeconds, 1e-3) << "the key picture's time";
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    auto shown = nextShown(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame, keyAtOrBefore(150)) << "a key-frame seek shows the key picture at or before";
    std::this_thread::sleep_for(500ms);

    // Relative: from where the graph is.
    int from = shownFrame();
    int64_t count = frames();
    // The graph plays on between this reading and the seek, so the landing place can be a little
    // later than computed; the check below allows four pictures.
    const double before = position() / 1e7;
    ASSERT_EQ(seek(3.0, kRelative), TVAPI_OK);
    shown = firstAwayFrom(from, count);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->frame, frameAt(before + 3.0), 4) << "three seconds on from " << before;
    std::this_thread::sleep_for(300ms);

    from = shownFrame();
    count = frames();
    const double now = position() / 1e7;
    ASSERT_EQ(seek(-2.0, kRelative | kKeyFrame), TVAPI_OK);
    shown = firstAwayFrom(from, count);
    ASSERT_TRUE(shown);
    const int target = frameAt(now - 2.0);
    // If a key picture lies just after the target, the pictures played before the seek took effect
    // may have carried it past that key. With a target of 149 and keys at 136 and 151, either key
    // is right.
    EXPECT_TRUE(shown->frame == keyAtOrBefore(target) || shown->frame == keyAtOrBefore(target + 4))
        << shown->frame << " for two seconds back from " << now;
}

TEST_F(PlayTest, HalfSpeedHalvesTheFrameRateAndAStopStartsAgainFromTheFirstPicture) {
    openFixture();
    ASSERT_EQ(SetPlayingSpeed_FP(&handle, 50), TVAPI_OK);
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    ASSERT_TRUE(nextShown(0));
    Run r = watch(4s);
    EXPECT_TRUE(r.inOrder);
    // Half of 29.97 is 14.985 pictures a second; the 5 percent allowed is about 0.75.
    EXPECT_NEAR(r.perSecond, 29.97 / 2, 0.05 * 29.97 / 2) << r.shown << " pictures";
    int32_t percent = 0;
    EXPECT_EQ(GetPlayingSpeed_FP(&handle, &percent), TVAPI_OK);
    EXPECT_EQ(percent, 50);

    // Back to normal while playing, the rate follows.
    ASSERT_EQ(SetPlayingSpeed_FP(&handle, 100), TVAPI_OK);
    // Waits for a picture after the change, so that the measurement begins once pictures are
    // coming again.
    ASSERT_TRUE(nextShown(frames()));
    r = watch(3s);
    EXPECT_NEAR(r.perSecond, 29.97, 0.03 * 29.97) << r.shown << " pictures";

    EXPECT_EQ(StopFilePlay(&handle), TVAPI_OK);
    int32_t state = -1;
    EXPECT_EQ(GetState_FP(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 0);
    // A stop goes back to the start, unlike a pause, which holds the position.
    EXPECT_EQ(position(), 0);
    // The count is taken before the restart and handed to nextShown, so that pictures from the
    // earlier run are not taken for the first of this one.
    const int64_t count = frames();
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    const auto shown = nextShown(count);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame, 1) << "started again from the beginning";
}

// Main or sub sound on both sides of the measuring output, and the volume in hundredths of a dB.
TEST_F(PlayTest, TheVoiceModeChoosesTheToneAndTheVolumeLowersTheLevel) {
    openFixture();
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    ASSERT_TRUE(nextShown(0));
    // A quarter second of sound past a change, measured as it is played.
    auto settle = [&] {
        // Waits on the output's own count of rendered frames, not on a fixed sleep, so it follows
        // the sound really played. The result is false if more than 24000 further frames are not
        // reached within 5 s.
        int64_t from = 0, now = 0;
        sound()->GetRenderedFrames(&from);
        return testsupport::pollFor(
            [&] { return sound()->GetRenderedFrames(&now) == media::S_OK && now > from + 24000; }, 5s);
    };
    ASSERT_TRUE(settle());
    EXPECT_NEAR(tone(0), kMainHz, 20) << "stereo: the main sound on the left";
    EXPECT_NEAR(tone(1), kSubHz, 20) << "and the sub sound on the right";
    // The mode read back is not always the one set: stereo reads as VOICE_MODE_MAIN_SUB. A pitch
    // of 0 marks the case with no single tone for both sides, where only the mode is checked.
    struct Case {
        _VOICE_MODE mode;
        double hz;
        _VOICE_MODE reads;
    } cases[] = {{VOICE_MODE_SUB, kSubHz, VOICE_MODE_SUB},
                 {VOICE_MODE_MAIN, kMainHz, VOICE_MODE_MAIN},
                 {VOICE_MODE_STEREO, 0, VOICE_MODE_MAIN_SUB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(SetVoiceMode_FP(&handle, c.mode), TVAPI_OK);
        // None of the cases expects mono, so an output left unwritten is noticed.
        _VOICE_MODE got = VOICE_MODE_MONO;
        EXPECT_EQ(GetVoiceMode_FP(&handle, &got), TVAPI_OK);
        EXPECT_EQ(got, c.reads);
        // The first wait lets sound from before the change run out; the second gives a further
        // stretch in the new mode to measure.
        ASSERT_TRUE(settle());
        ASSERT_TRUE(settle());
        if (c.hz == 0) continue;
        EXPECT_NEAR(tone(0), c.hz, 20) << "left";
        EXPECT_NEAR(tone(1), c.hz, 20) << "right";
    }
    // The last case left the mode at stereo, so both levels are taken with each side carrying its
    // own tone. They are the reference for the drop below.
    const double full[2] = {level(0), level(1)};
    ASSERT_EQ(SetAudioVolume_FP(&handle, -2000), TVAPI_OK);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(settle());
    // -2000 hundredths are -20 dB: a side at -9 dB must come down to -29 dB, within half a dB.
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(level(c), full[c] - 20.0, 0.5) << "channel " << c;
    int32_t volume = 0, balance = 1;
    EXPECT_EQ(GetAudioVolume_FP(&handle, &volume), TVAPI_OK);
    EXPECT_EQ(volume, -2000);
    // Even a hundredth of a dB of gain is refused.
    EXPECT_EQ(SetAudioVolume_FP(&handle, 1), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(SetAudioBalance_FP(&handle, 10001), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(SetAudioBalance_FP(&handle, -500), TVAPI_OK);
    EXPECT_EQ(GetAudioBalance_FP(&handle, &balance), TVAPI_OK);
    EXPECT_EQ(balance, -500);
}

// The video window follows its owner and keeps the position set.
TEST_F(PlayTest, TheVideoWindowIsTheOwnersChild) {
    openFixture();
    HWND owner = nullptr;
    EXPECT_EQ(GetOwnerWindow_FP(&handle, &owner), TVAPI_OK);
    EXPECT_EQ(owner, window.hwnd());
    EXPECT_EQ(SetVideoWindowPos_FP(&handle, 10, 20, 320, 240), TVAPI_OK);
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(GetVideoWindowPos_FP(&handle, &x, &y, &w, &h), TVAPI_OK);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{10, 20, 320, 240}));
    // No call has shown the window yet, so the first reading checks that an opened player is
    // visible by itself.
    BOOL visible = 0;
    EXPECT_EQ(IsVisible_FP(&handle, &visible), TVAPI_OK);
    EXPECT_TRUE(visible);
    EXPECT_EQ(SetVisible_FP(&handle, 0), TVAPI_OK);
    EXPECT_EQ(IsVisible_FP(&handle, &visible), TVAPI_OK);
    EXPECT_FALSE(visible);
}

TEST_F(PlayTest, TheEndPostsCompleteWithTheCallersParam) {
    openFixture();
    // The caller's value must come back unchanged in lParam, while wParam carries the event code.
    // It is set before the start so that the end cannot come before there is a window to tell.
    ASSERT_EQ(SetNotification_FP(&handle, window.hwnd(), kNotify, 0x5eed), TVAPI_OK);
    // Starts near the end, at picture 555, so that about a second and a half of playing reaches
    // picture 597 and the wait stays short.
    ASSERT_EQ(seek(18.5, kAbsolute), TVAPI_OK);
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    const auto got = window.waitFor(kNotify, 1, 10s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->wParam, WPARAM(media::EC_COMPLETE));
    EXPECT_EQ(got->lParam, 0x5eed);
    EXPECT_GE(shownFrame(), 597) << "played to the end";
}

// Cut in the middle of a pack half way through: plays to its last whole picture and completes.
TEST_F(PlayTest, AFileCutInAPackPlaysToItsLastWholePictureAndCompletes) {
    // The process number keeps test processes that run at the same time from writing each other's
    // cut file.
    const std::string cut = std::string(TVS_FIXTURE_DIR) + "/cut" + std::to_string(::getpid()) + ".mpg";
    {
        std::ifstream in(*file_, std::ios::binary);
        // The integer divisions round half the size down to a pack boundary before the 1000 bytes
        // are added: 10,000,000 bytes become 2441 packs and 1000 bytes, 5,000,168 in all.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A pack is 2048 bytes: 1000 bytes into one.
        bytes.resize((bytes.size() / 2 / 2048) * 2048 + 1000);
        std::ofstream(cut, std::ios::binary) << bytes;
    }
    // ffmpeg decodes what the cut left and the band reader names each picture. The number on the
    // last line is also the count of pictures, as the band starts at 1.
    const int decodable = std::stoi(testsupport::capture("ffmpeg -v quiet -i '" + cut +
                                                         "' -f rawvideo -pix_fmt yuv420p - | " BAND_READ
                                                         " --layout i420 --size 720x480 | tail -1 | "
                                                         "sed 's/.* frame //'"));
    ASSERT_EQ(open(cut), TVAPI_OK);
    ASSERT_EQ(SetNotification_FP(&handle, window.hwnd(), kNotify, 7), TVAPI_OK);
    int64_t duration = 0;
    ASSERT_EQ(GetDuration_FP(&handle, &duration), TVAPI_OK);
    // Within about six pictures, since the duration has to be worked out from a file without its
    // proper end.
    EXPECT_NEAR(duration / 1e7, decodable * kFrameSeconds, 0.2);
    ASSERT_EQ(seek(duration / 1e7 - 1.5, kAbsolute), TVAPI_OK);
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    const auto got = window.waitFor(kNotify, 1, 10s);
    ASSERT_TRUE(got) << "no hang at the cut";
    EXPECT_EQ(got->wParam, WPARAM(media::EC_COMPLETE));
    EXPECT_NEAR(shownFrame(), decodable, 1) << "the last whole picture";
    // The player is closed before its file is deleted.
    EXPECT_EQ(CloseFilePlay(&handle), TVAPI_OK);
    std::remove(cut.c_str());
}

// A recording written in real time by the encoder's driver plays whole and completes.
TEST_F(PlayTest, ALiveRecordingPlaysToItsEnd) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/live.mpg";
    {
        // The block ends the recording before the player opens the file, so what is played is a
        // finished file and not one still growing.
        testsupport::LiveRecording recording(dir.path(), file, 3);
        ASSERT_EQ(recording.Finish(30s), 0);
    }
    ASSERT_EQ(open(file), TVAPI_OK);
    int64_t duration = 0;
    ASSERT_EQ(GetDuration_FP(&handle, &duration), TVAPI_OK);
    // The pictures' length: the recording's sound runs two seconds longer, ended by padding packs.
    const int pictures =
        std::stoi(testsupport::capture("ffprobe -v error -count_frames -select_streams v "
                                       "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                       file + "'"));
    EXPECT_NEAR(duration / 1e7, pictures * kFrameSeconds, kFrameSeconds);
    ASSERT_EQ(SetNotification_FP(&handle, window.hwnd(), kNotify, 3), TVAPI_OK);
    ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK);
    // A longer wait than in the other tests, because this file is played from its first picture.
    const auto got = window.waitFor(kNotify, 1, 15s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->wParam, WPARAM(media::EC_COMPLETE));
    // With no seek, the number of pictures shown should equal the duration in pictures: 3.003 s
    // would be 90. A player that skipped pictures but still completed would fail here.
    EXPECT_NEAR(frames(), duration / 1e7 / kFrameSeconds, 3) << "every picture shown";
}

}  // namespace
}  // namespace windreltest
