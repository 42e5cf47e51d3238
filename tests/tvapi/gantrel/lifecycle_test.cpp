// The handle's lifecycle: the names read from the registry, both mixer lines, the start-up wait,
// and the teardown; the sound device registered for the next handle.

#include <gtest/gtest.h>

#include <string>

#include "GantrelFixture.h"
#include "ScriptedMixer.h"
#include "TvapiResults.h"
#include "clock/Clock.h"
#include "platform/ChildProcess.h"

namespace {

using namespace tvapi;
using namespace gantreltest;
using devices::MIXERCONTROL_CONTROLTYPE_MUTE;

using Lifecycle = GantrelTest;

// Runs on the real clock, so the start-up wait can be measured from outside.
TEST_F(Lifecycle, AnEmptyRegistryGivesTheDefaultsOnAnIdleHandle) {
    const uint32_t before = platform::tickCount();
    tag_TVAPI_HANDLE* h = InitializeTVAPI();
    ASSERT_NE(h, nullptr);
    // The subtraction is unsigned, so it stays right when the tick count wraps around between the
    // two readings.
    EXPECT_GE(platform::tickCount() - before, 500u) << "the start-up wait";
    // In slot order, because the loop below compares by position; a new slot needs its default at
    // the same place.
    const char* const defaults[NAME_SLOT_COUNT] = {
        "Brivon TvTuner",
        "Brivon TvAudio",
        "Brivon Crossbar",
        "Brivon Capture",
        "Crystal",
        "1: Video Tuner In",
        "3: Audio Tuner In",
        "0:",
        "1:",
        "AUX",
        "AUX",
        "Video In",
        "Audio In",
        "\x83\x4c\x83\x83\x83\x76\x83\x60\x83\x83",  // キャプチャ in Shift-JIS
        "\x83\x76\x83\x8c\x83\x72\x83\x85\x81\x5b",  // プレビュー
    };
    for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot)
        EXPECT_STREQ(h->szNames[slot], defaults[slot]) << kNameSlotValues[slot];
    EXPECT_EQ(h->nIMFrequency, 58750);
    EXPECT_EQ(h->nDispChannel, 4);
    EXPECT_EQ(h->nChannel, 4);
    EXPECT_EQ(h->nInputMode, INPUT_SOURCE_ANTENNA);
    EXPECT_EQ(h->nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(h->bRunning, 0u);
    EXPECT_EQ(h->pCapture, nullptr);
    EXPECT_EQ(h->pTimeShiftPlay, nullptr);
    // No data folder registered: antenna by channel number, cable the built-in carriers.
    for (int i = 0; i < RF_CHANNEL_COUNT; ++i)
        EXPECT_EQ(h->anRFFrequency[i], 0);
    // Element 12 is cable channel 13 and element 62 the last one, channel 63.
    EXPECT_EQ(h->anCableFrequency[12], 109250);
    EXPECT_EQ(h->anCableFrequency[62], 463250);
    // One mixer for each line, although both lines are "AUX" here.
    EXPECT_EQ(devices::OpenMixerCount(), 2u);
    EXPECT_EQ(UnintializeTVAPI(h), TVAPI_OK);
    EXPECT_EQ(UnintializeTVAPI(nullptr), TVAPI_ERR_INVALID_HANDLE);
}

TEST_F(Lifecycle, BothLinesAreMutedWhileTheHandleLivesAndLineTwoGetsItsStateBack) {
    setString(kLayerKey, "AudioCapture LineIn", "Line");
    for (uint32_t lineMute : {0u, 1u}) {
        SCOPED_TRACE(lineMute);
        // Set again in each pass, since the pass before leaves "AUX" muted.
        setSpeakerMute("AUX", 0);
        setSpeakerMute("Line", lineMute);
        tag_TVAPI_HANDLE* h = InitializeTVAPI();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(muted("AUX"), 1u);
        EXPECT_EQ(muted("Line"), 1u);
        // A line that the handle does not use keeps its state.
        EXPECT_EQ(muted("CD"), 0u);
        ASSERT_EQ(UnintializeTVAPI(h), TVAPI_OK);
        EXPECT_EQ(muted("AUX"), 1u) << "line 1 stays muted";
        EXPECT_EQ(muted("Line"), lineMute) << "line 2 as it was";
    }
}

TEST_F(Lifecycle, WithoutAMixerOrAMatchingLineThereIsNoHandleAndNothingOpen) {
    devices::SetMixerDevicesForTesting({});
    EXPECT_EQ(InitializeTVAPI(), nullptr);

    devices::SetMixerDevicesForTesting({devices::SimulatedSoundCard::Instance()->Mixer()});
    // Each name in turn is set to one that no line has.
    for (const char* value : {"AudioCapture In", "AudioCapture LineIn"}) {
        SCOPED_TRACE(value);
        setString(kLayerKey, value, "Nothing");
        EXPECT_EQ(InitializeTVAPI(), nullptr);
        // Whatever was opened before the lookup failed must have been closed again.
        EXPECT_EQ(devices::OpenMixerCount(), 0u);
        // Back to a name that exists, so the second pass fails by its own value and not by the
        // first.
        setString(kLayerKey, value, "AUX");
    }
    // A line on the speaker side only: the recording side closes the mixer again.
    auto mixer = std::make_shared<testsupport::ScriptedMixer>(
        testsupport::ScriptedLayout("Crystal Other", {"AUX", "TV"}, {"AUX"}));
    // "TV" is found among the speaker lines and is missing from the recording lines, so the lookup
    // gets halfway before it fails.
    devices::SetMixerDevicesForTesting({mixer});
    setString(kLayerKey, "AudioCapture LineIn", "TV");
    EXPECT_EQ(InitializeTVAPI(), nullptr);
    EXPECT_EQ(devices::OpenMixerCount(), 0u);
}

// Values are taken only when they fit their 30-byte slot with the terminator.
TEST_F(Lifecycle, RegistryNamesFillTheirSlotsOnlyWhenTheyFitWithTheirNul) {
    // 29 characters and the terminator fill the 30-byte slot exactly; 30 characters are one too
    // many.
    const std::string n29(29, 'a'), n30(30, 'b');
    setString(kLayerKey, "TVTuner", n29);             // 29 bytes, no NUL: taken
    setString(kLayerKey, "TVAudio", n29, true);       // 29 and its NUL: taken
    setString(kLayerKey, "CrossBar", n30);            // 30 without NUL: no room for it
    setString(kLayerKey, "VideoCapture", n30, true);  // 31 bytes
    setString(kLayerKey, "CrossBar VideoIn", "Short", true);
    // Five bytes with a NUL in the middle: the slot ends up as "ab" and the rest is dropped.
    setValue(kLayerKey, "CrossBar AudioIn", platform::REG_SZ, "ab\0cd", 5);  // up to the NUL
    const uint32_t im = 45750;
    setValue(kLayerKey, "IMFrequency", platform::REG_DWORD, &im, 4);
    tag_TVAPI_HANDLE* h = InitializeTVAPI();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->szNames[SLOT_TVTUNER], n29);
    EXPECT_EQ(h->szNames[SLOT_TVAUDIO], n29);
    // A value that is too long leaves the default in place; it is not cut to fit.
    EXPECT_STREQ(h->szNames[SLOT_CROSSBAR], "Brivon Crossbar");
    EXPECT_STREQ(h->szNames[SLOT_VIDEOCAPTURE], "Brivon Capture");
    EXPECT_STREQ(h->szNames[SLOT_CROSSBAR_VIDEOIN], "Short");
    EXPECT_STREQ(h->szNames[SLOT_CROSSBAR_AUDIOIN], "ab");
    EXPECT_EQ(h->nIMFrequency, 45750);
    EXPECT_EQ(UnintializeTVAPI(h), TVAPI_OK);
}

TEST_F(Lifecycle, TheHandleIsNotFreedWhileAModeObjectIsAttached) {
    tag_TVAPI_HANDLE* h = InitializeTVAPI();
    ASSERT_NE(h, nullptr);
    h->nMode = TVAPI_MODE_TIMESHIFT;
    // The handle's own address serves as a pointer that is not null. It points to no player, so
    // nothing may be called through it.
    h->pTimeShiftPlay = reinterpret_cast<CTimeShiftPlay*>(h);  // never used, only seen
    EXPECT_EQ(UnintializeTVAPI(h), TVAPI_ERR_INVALID_STATE);
    h->nMode = TVAPI_MODE_IDLE;
    // The attached pointer is enough for a refusal, even when the mode says idle.
    EXPECT_EQ(UnintializeTVAPI(h), TVAPI_ERR_INVALID_STATE);
    // Must be cleared before the last call, or the handle could not be freed.
    h->pTimeShiftPlay = nullptr;
    EXPECT_EQ(devices::OpenMixerCount(), 2u) << "nothing freed";
    EXPECT_EQ(h->csLock.try_lock(), true) << "the lock is left";
    h->csLock.unlock();
    EXPECT_EQ(UnintializeTVAPI(h), TVAPI_OK);
}

TEST_F(Lifecycle, ARegisteredDeviceIsStoredWithoutNulAndUsedByTheNextHandle) {
    tag_AUDIODEV_PARAM list[4];
    uint32_t found = 0;
    ASSERT_EQ(EnumerateAudioDevices(list, 4, &found), TVAPI_OK);
    ASSERT_EQ(found, 1u);
    // The two lines are swapped against the defaults, so the next handle shows whether it took the
    // registered names.
    std::strcpy(list[0].szVideoLine, "Line");  // the tuner's sound on the line input
    std::strcpy(list[0].szLineLine, "AUX");
    EXPECT_EQ(RegisterAudioDevice(&list[0]), TVAPI_OK);

    // A separate process reads the registry, so the check covers what was really stored. The whole
    // text is compared, which also rules out a fourth value under the key.
    testsupport::ChildProcess dump(PELLIX_REG, {"export", std::string("HKLM\\") + kLayerKey});
    EXPECT_EQ(dump.readAll(), std::string("[HKEY_LOCAL_MACHINE\\") + kLayerKey +
                                  "]\n\"AudioCapture\"=sz:\"Crystal Simulated Audio\"\n"
                                  "\"AudioCapture In\"=sz:\"Line\"\n\"AudioCapture LineIn\"=sz:\"AUX\"\n");
    // Waited for after the output has been read to its end, so the child cannot hang on a full
    // pipe.
    EXPECT_EQ(dump.wait(), 0);

    setSpeakerMute("AUX", 0);
    tag_TVAPI_HANDLE* h = InitializeTVAPI();
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->szNames[SLOT_AUDIOCAPTURE], "Crystal Simulated Audio");
    EXPECT_STREQ(h->szNames[SLOT_AUDIOCAPTURE_IN], "Line");
    EXPECT_STREQ(h->szNames[SLOT_AUDIOCAPTURE_LINEIN], "AUX");
    ASSERT_EQ(UnintializeTVAPI(h), TVAPI_OK);
    EXPECT_EQ(muted("Line"), 1u) << "line 1 is now the line input";
    EXPECT_EQ(muted("AUX"), 0u) << "and line 2 the auxiliary one";
}

TEST_F(Lifecycle, ANameThatCouldNotBeReadBackIsRefusedAndNothingWritten) {
    EXPECT_EQ(RegisterAudioDevice(nullptr), TVAPI_ERR_NULL_POINTER);
    tag_AUDIODEV_PARAM device{};
    std::strcpy(device.szMixerName, "Crystal");
    std::strcpy(device.szVideoLine, "AUX");
    // 40 letters are more than the 30-byte slot of a handle can take back.
    std::memset(device.szLineLine, 'L', 40);
    EXPECT_EQ(RegisterAudioDevice(&device), TVAPI_ERR_INVALID_PARAM);
    // The whole field is filled, so the length check has to stop at the end of the field by
    // itself.
    std::memset(device.szLineLine, 'L', sizeof device.szLineLine);  // no terminator at all
    EXPECT_EQ(RegisterAudioDevice(&device), TVAPI_ERR_INVALID_PARAM);
    platform::HKEY key = nullptr;
    // The other two names were acceptable, so a missing key proves that the refusal came before
    // the first write.
    EXPECT_EQ(platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kLayerKey, 0, platform::KEY_READ, &key),
              platform::ERROR_FILE_NOT_FOUND);
    // Cleared first, so that the 29 letters, the longest name that fits, are followed by a NUL.
    std::memset(device.szLineLine, 0, sizeof device.szLineLine);
    std::memset(device.szLineLine, 'L', 29);
    EXPECT_EQ(RegisterAudioDevice(&device), TVAPI_OK);
}

}  // namespace
