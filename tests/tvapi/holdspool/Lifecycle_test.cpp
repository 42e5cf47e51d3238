// The time-shift mode's lifecycle on the simulated card: the refusals and their codes, the graph
// as built (pin format, encoder settings, tuning), the mixer line, the player attached at close,
// failing steps that leave nothing behind, and what the player reads of the record object.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "IStreamEncoderConfig.h"
#include "RecordRig.h"
#include "registry/Registry.h"
#include "support/Waits.h"

namespace holdspooltest {
namespace {

using namespace std::chrono_literals;

using TimeShiftLifecycle = RecordTest;

// Gives -1 when the file cannot be examined, for instance before it exists, so a poll for a size
// above 0 waits through both a missing and an empty file.
int64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void putDword(const char* path, const char* name, uint32_t value) {
    platform::HKEY key = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it; the test would go on
    // with the value unwritten.
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, path, 0, platform::KEY_ALL_ACCESS, &key,
                                       nullptr),
              platform::ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so that a failed write still reaches the close of the key below.
    EXPECT_EQ(platform::RegSetValueEx(key, name, platform::REG_DWORD,
                                      reinterpret_cast<const uint8_t*>(&value), sizeof value),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

// Every export of the library on `h`.
std::vector<std::pair<const char*, std::function<uint32_t(tag_TVAPI_HANDLE*)>>> everyExport() {
    // Static because the returned lambdas capture nothing and run after this function has
    // returned. The exports write their results here, and several share one variable, so no value
    // may be relied on from one call to the next.
    static _INPUT_SOURCE input;
    static uint32_t u32;
    static int32_t i32;
    static _VOICE_MODE voice;
    static tag_VIDEO_PROP_RANGE range;
    static uint32_t list[4];
    return {
        {"InitTimeShiftRecord",
         [](auto* h) { return InitTimeShiftRecord(h, "x.mpg", 4000, 224000, 2, 255); }},
        {"CloseTimeShiftRecord", [](auto* h) { return CloseTimeShiftRecord(h, 0, 2); }},
        {"StartTimeShiftRecord", [](auto* h) { return StartTimeShiftRecord(h); }},
        {"StopTimeShiftRecord", [](auto* h) { return StopTimeShiftRecord(h); }},
        {"ClearFile", [](auto* h) { return ClearFile(h); }},
        {"ClearRecStartTime", [](auto* h) { return ClearRecStartTime(h); }},
        {"GetInputMode_T", [](auto* h) { return GetInputMode_T(h, &input); }},
        {"SetInputMode_T", [](auto* h) { return SetInputMode_T(h, INPUT_SOURCE_ANTENNA); }},
        {"GetChannel_T", [](auto* h) { return GetChannel_T(h, &u32); }},
        {"SetChannel_T", [](auto* h) { return SetChannel_T(h, 4); }},
        {"AutoTuning_T",
         [](auto* h) {
             // Matches the four entries of `list`. It is set on each call because other lambdas
             // hand the same variable to their exports as an output.
             u32 = 4;
             return AutoTuning_T(h, list, &u32, INPUT_SOURCE_ANTENNA, 0);
         }},
        {"GetVoiceMode_T", [](auto* h) { return GetVoiceMode_T(h, &voice); }},
        {"SetVoiceMode_T", [](auto* h) { return SetVoiceMode_T(h, VOICE_MODE_STEREO); }},
        {"GetVideoProperty_T", [](auto* h) { return GetVideoProperty_T(h, VIDEO_PROP_BRIGHTNESS, &i32); }},
        {"GetVideoPropertyRange_T",
         [](auto* h) { return GetVideoPropertyRange_T(h, VIDEO_PROP_BRIGHTNESS, &range); }},
        {"SetVideoProperty_T", [](auto* h) { return SetVideoProperty_T(h, VIDEO_PROP_BRIGHTNESS, 0); }},
        {"Mute_T", [](auto* h) { return Mute_T(h, 0); }},
        {"GetHWSupportVoiceMode_T", [](auto* h) { return GetHWSupportVoiceMode_T(h, &u32); }},
        {"GetAvailableVoiceMode_T", [](auto* h) { return GetAvailableVoiceMode_T(h, &u32); }},
        {"GetState_TR", [](auto* h) { return GetState_TR(h, &i32); }},
        {"SetNotification_TR", [](auto* h) { return SetNotification_TR(h, nullptr, 0, 0); }},
    };
}

// Each export is called with a null handle, with an idle handle, and with a handle in time-shift
// mode that has no record object. The last two give the same code, so the mode alone is not enough
// to let a call through.
TEST_F(TimeShiftLifecycle, ANullHandleGives18AndAnotherModeOrNoObject20) {
    for (auto& [name, call] : everyExport()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(nullptr), TVAPI_ERR_INVALID_HANDLE);
        // Init is the one export meant for an idle handle: it would build a graph here instead of
        // refusing, so only its null answer is checked.
        if (std::string(name) == "InitTimeShiftRecord") continue;
        EXPECT_EQ(call(&handle), TVAPI_ERR_INVALID_STATE) << "idle";
        handle.nMode = TVAPI_MODE_TIMESHIFT;  // the right mode, no record object
        EXPECT_EQ(call(&handle), TVAPI_ERR_INVALID_STATE) << "no object";
        // The next export's first non-null call expects an idle handle.
        handle.nMode = TVAPI_MODE_IDLE;
    }
}

TEST_F(TimeShiftLifecycle, InitInAnotherModeGives20AndLeavesLine1AsItWas) {
    // Both starting values are needed: with one alone, an init that always set the line to that
    // value would pass as having left it alone.
    for (BOOL before : {0, 1}) {
        ASSERT_EQ(MixerSetMute(&handle.mixerLine1, before), TVAPI_OK);
        handle.nMode = TVAPI_MODE_CAPTURE;
        EXPECT_EQ(init(), TVAPI_ERR_INVALID_STATE);
        EXPECT_EQ(handle.pTimeShiftRecord, nullptr);
        EXPECT_EQ(handle.nMode, TVAPI_MODE_CAPTURE);
        EXPECT_EQ(line1Muted(), before);
        handle.nMode = TVAPI_MODE_IDLE;
    }
    // Works only because the loop put the mode back to idle. This init moves the handle to
    // time-shift mode, which is what refuses the second one; the fixture's destructor closes the
    // record.
    ASSERT_EQ(init(), TVAPI_OK);
    EXPECT_EQ(init(), TVAPI_ERR_INVALID_STATE) << "already in time-shift mode";
}

TEST_F(TimeShiftLifecycle, TheGraphIsBuiltStoppedWithTheRecordingsFormatAndSettings) {
    // Set before init, which tunes to the handle's channel. A fresh handle holds 4, so the 6 read
    // back further down can only come from here.
    handle.nChannel = 6;
    ASSERT_EQ(init(3000, 1), TVAPI_OK);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_TIMESHIFT);
    EXPECT_EQ(handle.bRunning, 0u);
    // Starts at a value that is not expected, so the 0 below proves that the call wrote it.
    int32_t state = -1;
    ASSERT_EQ(GetState_TR(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 0) << "not running";

    ASSERT_NE(record().m_pCaptureConfig, nullptr);
    media::MediaType type;
    ASSERT_EQ(record().m_pCaptureConfig->GetFormat(&type), media::S_OK);
    EXPECT_EQ(type.subtype, media::MEDIASUBTYPE_YUY2);
    // YUY2 takes two bytes a pixel: 352 x 240 x 2 = 168960.
    EXPECT_EQ(type.lSampleSize, 168960u);
    ASSERT_NE(type.videoInfo(), nullptr);
    // This is 30 times the picture size: 168960 x 30 = 5068800.
    EXPECT_EQ(type.videoInfo()->dwBitRate, 5068800u);
    EXPECT_EQ(type.videoInfo()->bmiHeader.biWidth, 352);
    EXPECT_EQ(type.videoInfo()->bmiHeader.biHeight, 240);
    EXPECT_EQ(type.videoInfo()->bmiHeader.biSizeImage, 168960u);

    uint32_t value = 0, channels = 0;
    record().m_MPEG2Enc.GetDataRate(&value);
    EXPECT_EQ(value, 3000u);
    record().m_MPEG2Enc.GetMpegType(&value);
    EXPECT_EQ(value, 1u) << "the type as passed";
    record().m_MPEG2Enc.GetAudioRate(&value, &channels);
    EXPECT_EQ(value, 224000u);
    BOOL fdct = -1;
    record().m_MPEG2Enc.GetMpegFDCTMode(&fdct);
    EXPECT_EQ(fdct, 0) << "no reduced-precision flag on a fresh machine";

    // Tuned to the handle's channel, the bilingual sound kept apart.
    uint32_t channel = 0;
    ASSERT_EQ(GetChannel_T(&handle, &channel), TVAPI_OK);
    EXPECT_EQ(channel, 6u);
    _VOICE_MODE voice{};
    ASSERT_EQ(GetVoiceMode_T(&handle, &voice), TVAPI_OK);
    EXPECT_EQ(voice, VOICE_MODE_MAIN_SUB);
    EXPECT_STREQ(devices::SimulatedSoundCard::Instance()->CapturedInput().c_str(), "AUX");
    // The first graph has to go before the flag is tried: init is refused in time-shift mode, and
    // an encoder already made would not see a value written later.
    ASSERT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK);

    putDword("SOFTWARE\\Vantrelle\\Pellix\\Common", "UltraLowQuality_SIF", 1);
    ASSERT_EQ(init(4000, 2), TVAPI_OK);
    record().m_MPEG2Enc.GetMpegFDCTMode(&fdct);
    EXPECT_EQ(fdct, 1) << "UltraLowQuality_SIF";
    record().m_MPEG2Enc.GetMpegType(&value);
    EXPECT_EQ(value, 2u);
}

// Walks one record through idle, running, stopped and closed, checking at each stage that a call
// out of turn gets its own code and changes nothing.
TEST_F(TimeShiftLifecycle, StartStopAndClearCodes) {
    ASSERT_EQ(init(), TVAPI_OK);
    EXPECT_EQ(StopTimeShiftRecord(&handle), TVAPI_ERR_NOT_RUNNING);
    ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
    EXPECT_EQ(handle.bRunning, 1u);
    EXPECT_EQ(StartTimeShiftRecord(&handle), TVAPI_ERR_ALREADY_RUNNING);
    int32_t state = -1;
    ASSERT_EQ(GetState_TR(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 2);
    // Waits for real content first. Otherwise the size taken below could be -1 or 0, and the mere
    // creation of the file or its first bytes would pass for continued growth.
    ASSERT_TRUE(testsupport::pollFor([&] { return fileSize(file) > 0; }));

    // Not offered by the writer: nothing changes, the recording goes on.
    EXPECT_EQ(ClearFile(&handle), TVAPI_ERR_SET);
    EXPECT_EQ(ClearRecStartTime(&handle), TVAPI_ERR_SET);
    EXPECT_EQ(handle.bRunning, 1u);
    // Taken after both refused clears, so growth beyond it shows that the recording survived them.
    const int64_t before = fileSize(file);
    ASSERT_TRUE(testsupport::pollFor([&] { return fileSize(file) > before; })) << "still growing";

    ASSERT_EQ(StopTimeShiftRecord(&handle), TVAPI_OK);
    EXPECT_EQ(handle.bRunning, 0u);
    EXPECT_EQ(StopTimeShiftRecord(&handle), TVAPI_ERR_NOT_RUNNING);
    // The same code as while running, not the not-running code that a second stop gives.
    EXPECT_EQ(ClearFile(&handle), TVAPI_ERR_SET) << "stopped as well";
    ASSERT_EQ(GetState_TR(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(GetState_TR(&handle, nullptr), TVAPI_ERR_NULL_POINTER);
    // Closed here rather than left to the fixture, so that the reset of the mode and the pointer
    // can be checked.
    ASSERT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(handle.pTimeShiftRecord, nullptr);
}

TEST_F(TimeShiftLifecycle, Line1IsMutedForTheWholeModeAndUnmutedAfterEvenWhenItWasMutedBefore) {
    for (BOOL before : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "muted before: " << before);
        ASSERT_EQ(MixerSetMute(&handle.mixerLine1, before), TVAPI_OK);
        ASSERT_EQ(init(), TVAPI_OK);
        EXPECT_EQ(line1Muted(), 1);
        ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
        EXPECT_EQ(line1Muted(), 1);
        // No stop comes first: the close has to end the running graph itself and clear bRunning.
        ASSERT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK) << "closed while running";
        EXPECT_EQ(handle.bRunning, 0u);
        // Also 0 on the pass that began muted: close unmutes the line and does not restore the
        // earlier setting.
        EXPECT_EQ(line1Muted(), 0);
    }
}

TEST_F(TimeShiftLifecycle, CloseWithAPlayerAttachedGives20AndKeepsBoth) {
    ASSERT_EQ(init(), TVAPI_OK);
    ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
    CTimeShiftRecord* recordObject = handle.pTimeShiftRecord;
    int player = 0;  // stands in for the player object: never used through the pointer
    auto* playerObject = reinterpret_cast<CTimeShiftPlay*>(&player);
    handle.pTimeShiftPlay = playerObject;

    EXPECT_EQ(CloseTimeShiftRecord(&handle, 3, 2), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(handle.pTimeShiftRecord, recordObject);
    EXPECT_EQ(handle.pTimeShiftPlay, playerObject);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_TIMESHIFT);
    EXPECT_EQ(handle.bRunning, 1u) << "still recording";
    EXPECT_EQ(line1Muted(), 1);
    // Measured after the refused close, so growth shows that the attempt did not stop the graph.
    const int64_t before = fileSize(file);
    ASSERT_TRUE(testsupport::pollFor([&] { return fileSize(file) > before; })) << "still growing";

    handle.pTimeShiftPlay = nullptr;  // the host closed the player
    // Only the player pointer has changed since the refusal, so success here ties the refusal to
    // it.
    EXPECT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
}

// Each case spoils one device name. A filter that cannot be found gives the load code; a pin that
// cannot be found on a filter gives the connect code.
TEST_F(TimeShiftLifecycle, AFailingStepGivesItsCodeAndLeavesNothing) {
    struct Case {
        const char* what;
        NameSlot slot;
        const char* name;
        uint32_t code;
    } cases[] = {
        {"no tuner", SLOT_TVTUNER, "Nothing", TVAPI_ERR_LOAD_FILTER},
        {"no sound card", SLOT_AUDIOCAPTURE, "Nothing", TVAPI_ERR_LOAD_FILTER},
        {"no crossbar video input", SLOT_CROSSBAR_VIDEOIN, "9: Nothing", TVAPI_ERR_CONNECT_FILTER},
        {"no encoder audio input", SLOT_MPEG2ENC_AUDIOIN, "Nothing", TVAPI_ERR_CONNECT_FILTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char saved[NAME_SLOT_SIZE];
        std::strcpy(saved, handle.szNames[c.slot]);
        std::strcpy(handle.szNames[c.slot], c.name);
        ASSERT_EQ(MixerSetMute(&handle.mixerLine1, 0), TVAPI_OK);
        EXPECT_EQ(init(), c.code);
        EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
        EXPECT_EQ(handle.pTimeShiftRecord, nullptr);
        EXPECT_EQ(line1Muted(), 0);
        // The fixture calls this until it gives 0, so 0 on the first call means the failed init
        // kept nothing open.
        EXPECT_EQ(CARD_Free(), 0) << "the vendor library was left open";
        // Puts the good name back, so that each case has a single fault and the init after the
        // loop can succeed.
        std::strcpy(handle.szNames[c.slot], saved);
    }
    EXPECT_EQ(InitTimeShiftRecord(&handle, nullptr, 4000, 224000, 2, 255), TVAPI_ERR_LOAD_FILTER)
        << "no file";
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    ASSERT_EQ(init(), TVAPI_OK) << "the card is free again";
}

TEST_F(TimeShiftLifecycle, ALongPathIsRecordedWhole) {
    // Longer than the 264 characters a fixed buffer would hold.
    std::string deep = dir.path();
    // Three folders of 100 characters add 3 x 101 = 303, and "/timeshift.mpg" adds 14, so the path
    // passes 264 whatever the temporary folder's length. Splitting it keeps each single name
    // within the usual 255-byte limit.
    for (int i = 0; i < 3; ++i)
        deep += "/" + std::string(100, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    // Must be set before init(), which passes this member as the recording's path.
    file = deep + "/timeshift.mpg";
    ASSERT_GT(file.size(), 264u);
    ASSERT_EQ(init(), TVAPI_OK);
    ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
    ASSERT_TRUE(testsupport::pollFor([&] { return fileSize(file) > 0; })) << "written at the long path";
    ASSERT_EQ(StopTimeShiftRecord(&handle), TVAPI_OK);
}

TEST_F(TimeShiftLifecycle, CloseMakesTheThumbnailsAskedFor) {
    struct Case {
        int32_t value, type;
        size_t pictures;
    } cases[] = {{3, 2, 3}, {0, 2, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        // A fresh name for each pass: the bitmaps of the first would otherwise be counted in the
        // second, which expects none.
        file = dir.path() + "/thumbs" + std::to_string(n++) + ".mpg";
        ASSERT_EQ(init(), TVAPI_OK);
        ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
        // A fixed time instead of a poll for the first bytes, which would leave a far shorter
        // recording to take the three pictures from.
        std::this_thread::sleep_for(3500ms);
        ASSERT_EQ(CloseTimeShiftRecord(&handle, c.value, c.type), TVAPI_OK);
        // Drops the four characters of ".mpg", so "thumbs0.mpg" gives the prefix "thumbs0_". The
        // folder stays in it because the loop compares whole paths, and only .bmp files that begin
        // with it are counted.
        const std::string stem = file.substr(0, file.size() - 4) + "_";
        size_t found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().string().rfind(stem, 0) == 0 && entry.path().extension() == ".bmp") ++found;
        EXPECT_EQ(found, c.pictures);
    }
}

}  // namespace
}  // namespace holdspooltest
