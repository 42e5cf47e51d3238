// The routes to the sound card's mixer lines, read on the simulated mixer: the volume formulas on
// the line of the current input, the checks before the lock, the mute of each mode and the lines
// an input switch unmutes and mutes, with the default names (both lines the one "AUX") and with a
// line of its own for composite and S-video.

#include "RoutedFixture.h"

namespace {

using namespace tvapi;
using namespace routedtest;

using MixerRoutes = RoutedTest;

// The expected values fit two whole-number formulas that drop the fraction: setting stores (volume
// + 10000) x 65535 / 10000, and reading returns mixer x 10000 / 65535 - 10000. A change of
// rounding in either direction shows up here, since the cases cover both ends and the middle.
TEST_F(MixerRoutes, TheVolumeFormulasOnTheTunersLine) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    ASSERT_EQ(SetInputMode(handle, INPUT_SOURCE_ANTENNA), TVAPI_OK);

    EXPECT_EQ(SetAudioVolume(handle, -5000), TVAPI_OK);
    EXPECT_EQ(Read(VolumeOf(kLine1)), 32767u) << "(5000 x 65535) / 10000, truncated";
    int32_t volume = 1;
    EXPECT_EQ(GetAudioVolume(handle, &volume), TVAPI_OK);
    // 32767 x 10000 / 65535 is 4999.9, cut to 4999, and 4999 - 10000 is -5001.
    EXPECT_EQ(volume, -5001) << "the formulas' round trip loses one";

    struct Case {
        uint32_t mixer;
        int32_t reads;
    };
    // Reading starts from values put straight on the mixer. 0x8000 gives 5000.07, cut to 5000, so
    // it reads as exactly -5000. 0x10000 is one above full scale and gives 10000.15, which still
    // reads as 0.
    for (const Case c : {Case{0x8000, -5000}, Case{0xFFFF, 0}, Case{0, -10000}, Case{0x10000, 0}}) {
        Write(VolumeOf(kLine1), c.mixer);
        EXPECT_EQ(GetAudioVolume(handle, &volume), TVAPI_OK);
        EXPECT_EQ(volume, c.reads) << "mixer " << c.mixer;
    }
    struct Set {
        int32_t volume;
        uint32_t writes;
    };
    // Both ends must be exact, and one step below full volume gives 9999 x 65535 / 10000 =
    // 65528.4, cut to 65528.
    for (const Set c : {Set{0, 0xFFFF}, Set{-10000, 0}, Set{-1, 65528}}) {
        EXPECT_EQ(SetAudioVolume(handle, c.volume), TVAPI_OK);
        EXPECT_EQ(Read(VolumeOf(kLine1)), c.writes) << "volume " << c.volume;
    }
    EXPECT_EQ(GetAudioVolume(handle, nullptr), TVAPI_ERR_NULL_POINTER);
}

TEST_F(MixerRoutes, OutOfRangeLevelsAreRefusedInEveryModeBeforeTheMixer) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Idle has to come first: one handle serves both rounds, and the second round moves it on to
    // capture.
    for (int mode : {TVAPI_MODE_IDLE, TVAPI_MODE_CAPTURE}) {
        if (mode != TVAPI_MODE_IDLE) {
            ASSERT_NO_FATAL_FAILURE(enter(mode));
        }
        SCOPED_TRACE(kModeNames[mode]);
        // Marker values that none of the refused calls below would produce, so reading them back
        // unchanged proves that nothing was written.
        Write(VolumeOf(kLine1), 0x1234);
        Write(RecordLevelOf(kLine1), 0x2345);
        // (volume + 10000) x 0xFFFF no longer fits 32 bits above 22767.
        for (int32_t volume : {1, 40000, 22768, -10001, INT32_MIN})
            EXPECT_EQ(SetAudioVolume(handle, volume), TVAPI_ERR_INVALID_PARAM) << volume;
        EXPECT_EQ(SetAudioBalance(handle, 20000), TVAPI_ERR_INVALID_PARAM);
        EXPECT_EQ(SetRecordLevel(handle, 0x10000), TVAPI_ERR_INVALID_PARAM);
        EXPECT_EQ(Read(VolumeOf(kLine1)), 0x1234u);
        EXPECT_EQ(Read(RecordLevelOf(kLine1)), 0x2345u);
    }
}

TEST_F(MixerRoutes, TheRecordLevelGoesToBothLinesAndIsReadFromLine1) {
    // Passing true gives composite and S-video a line of their own, so kLine1 and kLine2 can hold
    // different values here.
    ASSERT_NO_FATAL_FAILURE(open(true));
    EXPECT_EQ(SetRecordLevel(handle, 0xFFFF), TVAPI_OK);
    EXPECT_EQ(Read(RecordLevelOf(kLine1)), 0xFFFFu);
    EXPECT_EQ(Read(RecordLevelOf(kLine2)), 0xFFFFu);
    Write(RecordLevelOf(kLine1), 0x1111);
    uint32_t level = 0;
    EXPECT_EQ(GetRecordLevel(handle, &level), TVAPI_OK);
    EXPECT_EQ(level, 0x1111u);
}

TEST_F(MixerRoutes, WhenIdleMuteReachesBothLines) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    // Both lines start unmuted, otherwise a line that was muted already would hide a call that
    // missed it.
    Write(MuteOf(kLine1), 0);
    Write(MuteOf(kLine2), 0);
    EXPECT_EQ(Mute(handle, 1), TVAPI_OK);
    EXPECT_EQ(Read(MuteOf(kLine1)), 1u);
    EXPECT_EQ(Read(MuteOf(kLine2)), 1u);
    EXPECT_EQ(Mute(handle, 0), TVAPI_OK);
    EXPECT_EQ(Read(MuteOf(kLine1)), 0u);
    EXPECT_EQ(Read(MuteOf(kLine2)), 0u);
}

TEST_F(MixerRoutes, WithALineOfItsOwnEachInputHasItsLineOpenAndTheOtherMuted) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    struct Case {
        _INPUT_SOURCE input;
        const char* open;
        const char* muted;
    };
    // The order alternates between the two lines, so each switch has to reverse both mutes and no
    // expectation can be met by what the previous round left behind.
    for (const Case c :
         {Case{INPUT_SOURCE_ANTENNA, kLine1, kLine2}, Case{INPUT_SOURCE_COMPOSITE, kLine2, kLine1},
          Case{INPUT_SOURCE_CABLE, kLine1, kLine2}, Case{INPUT_SOURCE_SVIDEO, kLine2, kLine1}}) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(SetInputMode(handle, c.input), TVAPI_OK);
        EXPECT_EQ(handle->nInputMode, c.input);
        EXPECT_EQ(Read(MuteOf(c.open)), 0u);
        EXPECT_EQ(Read(MuteOf(c.muted)), 1u);

        // Volume and mute follow the input's line; the other line is left alone.
        Write(VolumeOf(c.muted), 0x0101);
        // The open line gets 5000 x 65535 / 10000 = 32767, while the marker 0x0101 on the other
        // line must survive.
        EXPECT_EQ(SetAudioVolume(handle, -5000), TVAPI_OK);
        EXPECT_EQ(Read(VolumeOf(c.open)), 32767u);
        EXPECT_EQ(Read(VolumeOf(c.muted)), 0x0101u);
        // The 32767 just written would read back as -5001. 0x8000 reads as exactly -5000, and it
        // also shows that the getter looks at the mixer line and does not return the last volume
        // set.
        Write(VolumeOf(c.open), 0x8000);
        int32_t volume = 0;
        EXPECT_EQ(GetAudioVolume(handle, &volume), TVAPI_OK);
        EXPECT_EQ(volume, -5000);
        EXPECT_EQ(Mute(handle, 1), TVAPI_OK);
        EXPECT_EQ(Read(MuteOf(c.open)), 1u);
        EXPECT_EQ(Mute(handle, 0), TVAPI_OK);
        EXPECT_EQ(Read(MuteOf(c.open)), 0u);
        // Taking the mute off again must open the current input's line only.
        EXPECT_EQ(Read(MuteOf(c.muted)), 1u);
    }
}

TEST_F(MixerRoutes, WithTheDefaultNamesTheSharedLineStaysOpenForEveryInput) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    for (_INPUT_SOURCE input :
         {INPUT_SOURCE_ANTENNA, INPUT_SOURCE_COMPOSITE, INPUT_SOURCE_SVIDEO, INPUT_SOURCE_CABLE}) {
        SCOPED_TRACE(input);
        // Muting the line first makes every switch open it anew. With one shared line, muting "the
        // other" line after opening this one would silence the current input.
        Write(MuteOf(kLine1), 1);
        ASSERT_EQ(SetInputMode(handle, input), TVAPI_OK);
        EXPECT_EQ(Read(MuteOf(kLine1)), 0u) << "the tuner's and the line input's sound both come through it";
    }
}

// The capture library's answer comes first: its channel label refuses input 4, so nothing is kept.
TEST_F(MixerRoutes, AnInputTheTunerIgnoresTouchesNoLine) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    ASSERT_EQ(SetInputMode(handle, INPUT_SOURCE_COMPOSITE), TVAPI_OK);
    const auto before = snapshot().mixer;
    const auto foreign = static_cast<_INPUT_SOURCE>(4);
    const uint32_t rc = SetInputMode(handle, foreign);
    // The same call made directly on the capture library must give the same code, which ties the
    // facade's answer to that of its target.
    EXPECT_EQ(rc, SetInputMode_C(handle, foreign));
    // The handle may take the new input only if the library accepted it.
    EXPECT_EQ(handle->nInputMode, rc == TVAPI_OK ? foreign : INPUT_SOURCE_COMPOSITE);
    EXPECT_EQ(snapshot().mixer, before);
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    EXPECT_EQ(GetInputMode(handle, &input), TVAPI_OK);
    EXPECT_EQ(input, INPUT_SOURCE_COMPOSITE) << "the card stays where it was";
}

TEST_F(MixerRoutes, InSurfModeTheVolumeFollowsTheSurfsInput) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_SURF));
    ASSERT_EQ(SetInputMode(handle, INPUT_SOURCE_SVIDEO), TVAPI_OK);
    EXPECT_EQ(handle->nInputMode, INPUT_SOURCE_SVIDEO);
    // Marker on the tuner's line, which must stay as it is while S-video is the current input.
    Write(VolumeOf(kLine1), 0x0101);
    EXPECT_EQ(SetAudioVolume(handle, -5000), TVAPI_OK);
    EXPECT_EQ(Read(VolumeOf(kLine2)), 32767u);
    EXPECT_EQ(Read(VolumeOf(kLine1)), 0x0101u);
    ASSERT_EQ(SetInputMode(handle, INPUT_SOURCE_ANTENNA), TVAPI_OK);
    EXPECT_EQ(SetAudioVolume(handle, 0), TVAPI_OK);
    EXPECT_EQ(Read(VolumeOf(kLine1)), 0xFFFFu);
}

}  // namespace
