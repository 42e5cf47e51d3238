// The mixer control library against scripted mixers: which mixer and line it opens, what it leaves
// open, how it reads and writes controls, and the list of recording devices.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mixer.h"
#include "ScriptedMixer.h"
#include "SimulatedSoundCard.h"
#include "TvapiResults.h"
#include "Volumary.h"

namespace {

using namespace devices;
using namespace tvapi;
using testsupport::ScriptedLayout;
using testsupport::ScriptedMixer;

std::shared_ptr<ScriptedMixer> scripted(const std::string& product, const std::vector<std::string>& speakers,
                                        const std::vector<std::string>& record) {
    return std::make_shared<ScriptedMixer>(ScriptedLayout(product, speakers, record));
}

// Asks for the capabilities through an open handle in place of a device number, which tells which
// mixer was really opened. A failure gives an empty name, so a comparison with a product name
// fails.
std::string productOf(HMIXER mixer) {
    MIXERCAPS caps{};
    if (mixerGetDevCaps(reinterpret_cast<uintptr_t>(mixer), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return "";
    return caps.szPname;
}

class Volumary : public testing::Test {
  protected:
    // Runs after every test, so a path that forgets to close its mixer fails there even if the
    // test did not look. The scripted devices are then dropped so that the next test does not meet
    // them.
    void TearDown() override {
        EXPECT_EQ(OpenMixerCount(), 0u) << "a mixer was left open";
        ResetMixerDevices();
    }
    // The fixture keeps its own pointers to the scripted type, because tests change and read
    // values through them after the library has opened the mixer.
    void use(std::vector<std::shared_ptr<ScriptedMixer>> mixers) {
        mixers_ = mixers;
        SetMixerDevicesForTesting({mixers.begin(), mixers.end()});
    }
    uint32_t open(const char* line, const char* mixer) {
        return InitAudioControl(&param, line, static_cast<uint32_t>(std::strlen(line)), mixer,
                                static_cast<uint32_t>(std::strlen(mixer)));
    }
    // Takes no mixer name: it works on the mixer that open() left in param, so open() must have
    // succeeded first.
    uint32_t openRecord(const char* line) {
        return InitRecordControl(&param, line, static_cast<uint32_t>(std::strlen(line)));
    }
    void close() { CloseAudioControl(&param); }

    std::vector<std::shared_ptr<ScriptedMixer>> mixers_;
    tag_MixerPARAM param{};
};

// Which mixer and source line a name pair opens, and what stays open.
TEST_F(Volumary, OpeningALineFollowsTheMixerAndLineRules) {
    struct Case {
        const char* what;
        // A function rather than a list, so the mixers are built only when their case runs.
        std::function<std::vector<std::shared_ptr<ScriptedMixer>>()> mixers;
        const char* line;
        const char* mixer;
        uint32_t rc;
        const char* product;  // the mixer opened on success
        const char* source;   // the speaker source whose volume control was copied
    } cases[] = {
        {"no mixer device", [] { return std::vector<std::shared_ptr<ScriptedMixer>>{}; }, "AUX", "Crystal",
         TVAPI_ERR_NO_MIXER, nullptr, nullptr},
        {"no name matches: the last mixer that opened",
         [] {
             return std::vector{scripted("Alpha", {"AUX"}, {"AUX"}), scripted("Beta", {"AUX"}, {"AUX"})};
         },
         "AUX", "Crystal", TVAPI_OK, "Beta", "AUX"},
        {"the first mixer whose name begins with the given one",
         [] {
             // The two matching names differ from the given one in case, so the comparison must
             // ignore case. Among mixers the first match wins, and Alpha is passed over although
             // it has the line as well.
             return std::vector{scripted("Alpha", {"AUX"}, {"AUX"}),
                                scripted("CRYSTAL One", {"AUX"}, {"AUX"}),
                                scripted("crystal Two", {"AUX"}, {"AUX"})};
         },
         "aux", "Crystal", TVAPI_OK, "CRYSTAL One", "AUX"},
        {"the last matching source wins",
         [] {
             // Sources follow the opposite rule to mixers: "Aux 1" and "AUX 2" both begin with the
             // line's name, and the later one is taken.
             return std::vector{scripted("Crystal", {"Aux 1", "CD", "AUX 2", "Line"}, {"AUX"})};
         },
         "aux", "Crystal", TVAPI_OK, "Crystal", "AUX 2"},
        {"a source named like the line only over the given length",
         [] {
             // With a length of 3, "AUXILIARY" matches on its first three letters, while "AU" is
             // too short to match.
             return std::vector{scripted("Crystal", {"AU", "AUXILIARY"}, {"AUX"})};
         },
         "AUX", "Crystal", TVAPI_OK, "Crystal", "AUXILIARY"},
        {"no matching source on the speaker side",
         [] {
             return std::vector{scripted("Crystal", {"CD", "Line"}, {"AUX"})};
         },
         "AUX", "Crystal", TVAPI_ERR_INIT_FAILED, nullptr, nullptr},
        {"a source only on the recording side does not count",
         [] { return std::vector{scripted("Crystal", {"CD"}, {"AUX"})}; }, "AUX", "Crystal",
         TVAPI_ERR_INIT_FAILED, nullptr, nullptr},
        {"mixers that do not open or describe themselves are skipped",
         [] {
             // Both mixers that fit the name drop out, one at opening and one at its capabilities,
             // so the rule for no matching name picks "Other". The check for one open mixer shows
             // that neither of them was left open.
             auto refused = scripted("Crystal A", {"AUX"}, {"AUX"});
             refused->refuseOpen = true;
             auto noCaps = scripted("Crystal B", {"AUX"}, {"AUX"});
             noCaps->failCaps = true;
             return std::vector{refused, noCaps, scripted("Other", {"AUX"}, {"AUX"})};
         },
         "AUX", "Crystal", TVAPI_OK, "Other", "AUX"},
        {"no mixer opened at all",
         [] {
             // A device that exists but does not open gives a different error from having no
             // device at all.
             auto refused = scripted("Crystal", {"AUX"}, {"AUX"});
             refused->refuseOpen = true;
             return std::vector{refused};
         },
         "AUX", "Crystal", TVAPI_ERR_INIT_FAILED, nullptr, nullptr},
        {"the line's controls cannot be read",
         [] {
             // The line itself is found here, so the failure comes late, and the mixer opened by
             // then has to be closed again.
             auto m = scripted("Crystal", {"AUX"}, {"AUX"});
             m->failControls = true;
             return std::vector{m};
         },
         "AUX", "Crystal", TVAPI_ERR_INIT_FAILED, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use(c.mixers());
        // Clears the handle and controls of the previous case, which could otherwise satisfy the
        // checks below.
        param = {};
        EXPECT_EQ(open(c.line, c.mixer), c.rc);
        if (c.product) {
            EXPECT_EQ(OpenMixerCount(), 1u);
            EXPECT_EQ(productOf(param.hMixer), c.product);
            EXPECT_EQ(param.cPlaybackChannels, 2u);
            EXPECT_EQ(param.mxcMute.dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
            bool found = false;
            // The control number copied into param is looked up under the expected source of the
            // expected mixer. This tells which source was chosen, since param is not asked for a
            // source name.
            for (const auto& m : mixers_)
                if (m->Model().productName == c.product)
                    found = m->FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, c.source,
                                           MIXERCONTROL_CONTROLTYPE_VOLUME) == param.mxcVolume.dwControlID;
            EXPECT_TRUE(found) << "volume control " << param.mxcVolume.dwControlID;
        } else {
            EXPECT_EQ(OpenMixerCount(), 0u);
        }
        // Also runs after a failed open, where there is nothing left to close.
        close();
        EXPECT_EQ(OpenMixerCount(), 0u);
    }
    EXPECT_EQ(InitAudioControl(nullptr, "AUX", 3, "Crystal", 7), TVAPI_ERR_NULL_POINTER);
}

TEST_F(Volumary, TheRecordingSideTakesTheFirstMatchOfEachDestinationAndTheLastDestination) {
    MixerModel m = ScriptedLayout("Crystal", {"AUX"}, {"Mic", "AUX one", "AUX two"});
    // destinations[1] is the recording side. Its copy becomes a second recording destination with
    // sources of its own.
    auto second = m.destinations[1];
    second.sources = {
        testsupport::ScriptedLine("AUX three", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 1,
                                  {testsupport::ScriptedControl(90, MIXERCONTROL_CONTROLTYPE_VOLUME)}),
        testsupport::ScriptedLine("AUX four", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2,
                                  {testsupport::ScriptedControl(91, MIXERCONTROL_CONTROLTYPE_VOLUME)})};
    // Built before the third destination is added, so this mixer has one recording destination and
    // the next has two.
    auto one = std::make_shared<ScriptedMixer>(m);
    m.destinations.push_back(second);
    auto two = std::make_shared<ScriptedMixer>(m);

    use({one});
    ASSERT_EQ(open("AUX", "Crystal"), TVAPI_OK);
    ASSERT_EQ(openRecord("aux"), TVAPI_OK);
    // "Mic" does not match and "AUX one" is taken ahead of "AUX two": the first match wins, unlike
    // on the speaker side.
    EXPECT_EQ(param.mxcRecordLevel.dwControlID, one->FindControl(MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                                                 "AUX one", MIXERCONTROL_CONTROLTYPE_VOLUME));
    EXPECT_EQ(param.cRecordChannels, 2u);
    close();

    use({two});
    ASSERT_EQ(open("AUX", "Crystal"), TVAPI_OK);
    ASSERT_EQ(openRecord("AUX"), TVAPI_OK);
    // Control 90 belongs to "AUX three". Taking the last match overall would give 91, and stopping
    // at the first destination would give the control of "AUX one".
    EXPECT_EQ(param.mxcRecordLevel.dwControlID, 90u);
    // The channel count comes from the chosen line, which has one channel where the first
    // destination's line has two.
    EXPECT_EQ(param.cRecordChannels, 1u);
    close();

    // No match closes the mixer.
    use({one});
    ASSERT_EQ(open("AUX", "Crystal"), TVAPI_OK);
    EXPECT_EQ(openRecord("Line"), TVAPI_ERR_INIT_FAILED);
    EXPECT_EQ(OpenMixerCount(), 0u);
    // A failed recording line also ends the playback side that open() had set up, so param needs a
    // new open() before further use.
    EXPECT_EQ(param.hMixer, nullptr);
    EXPECT_EQ(InitRecordControl(nullptr, "AUX", 3), TVAPI_ERR_NULL_POINTER);
}

TEST_F(Volumary, LevelsAcceptUpTo0x10000AndRefuseMoreWithoutTouchingTheMixer) {
    MixerModel m = ScriptedLayout("Crystal", {"AUX"}, {"AUX"});
    // With the layout's own maximum the control refuses 0x10000, as a later test shows. Raising it
    // here leaves the library's limit as the only one being tested.
    m.destinations[0].sources[0].controls[1].maximum = 0x10000;
    m.destinations[1].sources[0].controls[0].maximum = 0x10000;
    use({std::make_shared<ScriptedMixer>(m)});
    ASSERT_EQ(open("AUX", "Crystal"), TVAPI_OK);
    ASSERT_EQ(openRecord("AUX"), TVAPI_OK);
    const uint32_t volume = param.mxcVolume.dwControlID, record = param.mxcRecordLevel.dwControlID;

    EXPECT_EQ(MixerSetVolume(&param, 0x10000), TVAPI_OK);
    // One level is written to both channels.
    EXPECT_EQ(mixers_[0]->Values(volume), (std::vector<uint32_t>{0x10000, 0x10000}));
    EXPECT_EQ(MixerSetVolume(&param, 0x10001), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(MixerSetRecordLevel(&param, 0x10000), TVAPI_OK);
    EXPECT_EQ(MixerSetRecordLevel(&param, 0x10001), TVAPI_ERR_INVALID_PARAM);
    // Read after the refused 0x10001, so it also shows that the refusal changed nothing.
    EXPECT_EQ(mixers_[0]->Values(record), (std::vector<uint32_t>{0x10000, 0x10000}));

    uint32_t v = 0;
    // Different values per channel show which one is reported: the first.
    mixers_[0]->SetValues(volume, {0x1234, 0x5678});
    EXPECT_EQ(MixerGetVolume(&param, &v), TVAPI_OK);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(MixerGetRecordLevel(&param, &v), TVAPI_OK);
    EXPECT_EQ(v, 0x10000u);
    close();
}

// A MULTIPLE control is read and written per channel and item; a write keeps every element but the
// first. The recording level is addressed with the recording line's channels and its own flags.
TEST_F(Volumary, MultipleControlsAreAddressedPerChannelAndItem) {
    MixerModel m = ScriptedLayout("Crystal", {"AUX"}, {"AUX"});
    auto& speaker = m.destinations[0].sources[0];
    // Two channels with three items each make six values, in the order channel 1 items 1 to 3,
    // then channel 2.
    speaker.controls[0] =
        testsupport::ScriptedControl(1, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_MULTIPLE, 3);
    auto& recording = m.destinations[1].sources[0];
    // One channel with two items makes two values. The speaker line has two channels, so using its
    // count for the recording control would ask for four.
    recording.channels = 1;
    recording.controls[0] =
        testsupport::ScriptedControl(3, MIXERCONTROL_CONTROLTYPE_VOLUME, MIXERCONTROL_CONTROLF_MULTIPLE, 2);
    use({std::make_shared<ScriptedMixer>(m)});
    ASSERT_EQ(open("AUX", "Crystal"), TVAPI_OK);
    ASSERT_EQ(openRecord("AUX"), TVAPI_OK);

    mixers_[0]->SetValues(1, {0, 1, 0, 1, 0, 1});
    EXPECT_EQ(MixerSetMute(&param, 1), TVAPI_OK);
    // Only the first element changes. The others must be read before the write, or their old
    // states would be lost.
    EXPECT_EQ(mixers_[0]->Values(1), (std::vector<uint32_t>{1, 1, 0, 1, 0, 1}));
    BOOL mute = -1;
    // Every element except the first is set, so a result of 0 can come only from the first.
    mixers_[0]->SetValues(1, {0, 1, 1, 1, 1, 1});
    EXPECT_EQ(MixerGetMute(&param, &mute), TVAPI_OK);
    EXPECT_EQ(mute, 0) << "the first channel's state";

    mixers_[0]->SetValues(3, {7, 9});
    EXPECT_EQ(MixerSetRecordLevel(&param, 0x4000), TVAPI_OK);
    // The second item keeps its 9, as the mute states did above.
    EXPECT_EQ(mixers_[0]->Values(3), (std::vector<uint32_t>{0x4000, 9}));
    uint32_t level = 0;
    EXPECT_EQ(MixerGetRecordLevel(&param, &level), TVAPI_OK);
    EXPECT_EQ(level, 0x4000u);
    close();
}

TEST_F(Volumary, ControlCallsReportNullArgumentsAndMixerFailures) {
    use({scripted("Crystal", {"AUX"}, {"AUX"})});
    ASSERT_EQ(open("AUX", "Crystal"), TVAPI_OK);
    ASSERT_EQ(openRecord("AUX"), TVAPI_OK);
    BOOL mute;
    uint32_t value;
    EXPECT_EQ(MixerSetMute(nullptr, 1), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(MixerGetMute(&param, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(MixerSetVolume(nullptr, 1), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(MixerGetVolume(&param, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(MixerSetRecordLevel(nullptr, 1), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(MixerGetRecordLevel(&param, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(CloseAudioControl(nullptr), TVAPI_ERR_NULL_POINTER);
    // A value the control refuses, then every call on a closed mixer.
    EXPECT_EQ(MixerSetVolume(&param, 0x10000), TVAPI_ERR_SET);
    // The copy keeps the handle and control numbers from before the close, so these calls get past
    // the null checks and fail at the mixer.
    tag_MixerPARAM stale = param;
    close();
    EXPECT_EQ(MixerSetMute(&stale, 1), TVAPI_ERR_SET);
    // A failed mute read gives the same code as a failed write, while the two level reads below
    // give TVAPI_ERR_GET.
    EXPECT_EQ(MixerGetMute(&stale, &mute), TVAPI_ERR_SET);
    EXPECT_EQ(MixerSetVolume(&stale, 1), TVAPI_ERR_SET);
    EXPECT_EQ(MixerGetVolume(&stale, &value), TVAPI_ERR_GET);
    EXPECT_EQ(MixerSetRecordLevel(&stale, 1), TVAPI_ERR_SET);
    EXPECT_EQ(MixerGetRecordLevel(&stale, &value), TVAPI_ERR_GET);
}

struct Listed {
    std::string mixer, video, line;
    bool operator==(const Listed&) const = default;
};
// Lets a failed comparison print the names instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << "{" << l.mixer << ", " << l.video << ", " << l.line << "}";
}

// Reads only the first `found` entries. Each field is turned into a string up to its terminator,
// so a field without one would show as a mismatch.
std::vector<Listed> listed(const tag_AUDIODEV_PARAM* list, uint32_t found) {
    std::vector<Listed> out;
    for (uint32_t i = 0; i < found; ++i)
        out.push_back({list[i].szMixerName, list[i].szVideoLine, list[i].szLineLine});
    return out;
}

TEST_F(Volumary, RecordingDevicesListTheirVideoAndLineInputs) {
    MixerModel noRecording = ScriptedLayout("Speakers Only", {"AUX"}, {});
    // Removes the recording destination. Such a mixer gets no entry and leaves no gap, so "Second"
    // follows "First" directly.
    noRecording.destinations.pop_back();
    use({scripted("First", {"CD"}, {"Aux", "Line"}), std::make_shared<ScriptedMixer>(noRecording),
         scripted("Second", {"CD"}, {"Video", "Aux"}), scripted("Third", {}, {"Line 1", "LINE 2", "Mic"}),
         scripted("Fourth", {}, {"\x83\x72\x83\x66\x83\x49 In", "\x83\x89\x83\x43\x83\x93"}),
         scripted("Fifth", {}, {"\x95\xe2\x8f\x95\x93\xfc\x97\xcd", "Mic"})});
    tag_AUDIODEV_PARAM list[8];
    // A visible fill pattern, so that an entry the call did not write can be recognised.
    std::memset(list, 0x55, sizeof list);
    uint32_t found = 99;
    EXPECT_EQ(EnumerateAudioDevice(list, 8, &found), TVAPI_OK);
    EXPECT_EQ(listed(list, found),
              (std::vector<Listed>{{"First", "Aux", "Line"},
                                   {"Second", "Video", ""},
                                   {"Third", "", "LINE 2"},
                                   {"Fourth", "\x83\x72\x83\x66\x83\x49 In", "\x83\x89\x83\x43\x83\x93"},
                                   {"Fifth", "\x95\xe2\x8f\x95\x93\xfc\x97\xcd", ""}}));
    EXPECT_EQ(list[5].szMixerName[0], 0x55) << "entries past the devices examined are not touched";
}

TEST_F(Volumary, ListingChecksItsArgumentsAndReportsMixersLeftOut) {
    tag_AUDIODEV_PARAM list[2];
    uint32_t found = 99;
    EXPECT_EQ(EnumerateAudioDevice(nullptr, 2, &found), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(EnumerateAudioDevice(list, 0, &found), TVAPI_ERR_INVALID_PARAM);
    use({});
    EXPECT_EQ(EnumerateAudioDevice(list, 2, &found), TVAPI_ERR_NO_MIXER);
    // The count is set to 0 even though the call fails, replacing the 99 from above.
    EXPECT_EQ(found, 0u);
    // Devices 0..max are examined: with max 2, three; a fourth is left out.
    use({scripted("A", {}, {"Line"}), scripted("B", {}, {"Line"})});
    EXPECT_EQ(EnumerateAudioDevice(list, 2, &found), TVAPI_OK);
    EXPECT_EQ(found, 2u);
    use({scripted("A", {}, {"Line"}), scripted("B", {}, {"Line"}), scripted("C", {}, {"Line"})});
    EXPECT_EQ(EnumerateAudioDevice(list, 2, &found), TVAPI_OK);
    EXPECT_EQ(found, 2u);
    use({scripted("A", {}, {"Line"}), scripted("B", {}, {"Line"}), scripted("C", {}, {"Line"}),
         scripted("D", {}, {"Line"})});
    // The fourth mixer has number 3, beyond the range 0..2, and that turns the result into
    // TVAPI_LIST_FULL. The two entries are still filled in and counted.
    EXPECT_EQ(EnumerateAudioDevice(list, 2, &found), TVAPI_LIST_FULL);
    EXPECT_EQ(listed(list, found), (std::vector<Listed>{{"A", "", "Line"}, {"B", "", "Line"}}));
}

// The caller's array ends at a page that may not be touched: more recording mixers than entries,
// and names longer than the fields.
TEST_F(Volumary, AFullListIsNeverWrittenPastItsEnd) {
    const long page = sysconf(_SC_PAGESIZE);
    void* area = mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    // The second page allows no access, so a write past the list stops the process at once instead
    // of damaging memory silently.
    ASSERT_EQ(mprotect(static_cast<char*>(area) + page, static_cast<size_t>(page), PROT_NONE), 0);
    constexpr uint32_t max = 2;
    // Counts back two entries from the page border: list[1] ends exactly there, and list[2] would
    // begin on the forbidden page.
    auto* list = reinterpret_cast<tag_AUDIODEV_PARAM*>(static_cast<char*>(area) + page) - max;

    // "Video " and 60 letters make 66 characters, more than the name field holds.
    const std::string longName(60, 'V');
    std::vector<std::shared_ptr<ScriptedMixer>> mixers;
    for (int i = 0; i < 5; ++i)
        mixers.push_back(scripted("Recorder " + std::to_string(i), {}, {"Video " + longName, "Line"}));
    use(mixers);
    uint32_t found = 0;
    EXPECT_EQ(EnumerateAudioDevice(list, max, &found), TVAPI_LIST_FULL);
    ASSERT_EQ(found, max);
    // One place less than the field size, because the last one holds the terminator.
    const std::string cut = ("Video " + longName).substr(0, AUDIODEV_NAME_SIZE - 1);
    EXPECT_EQ(listed(list, found),
              (std::vector<Listed>{{"Recorder 0", cut, "Line"}, {"Recorder 1", cut, "Line"}}));
    munmap(area, static_cast<size_t>(2 * page));
}

// The simulated sound card as the TV API finds it by default.
TEST_F(Volumary, TheSimulatedMixerHasAuxAndLineOnBothSides) {
    ResetMixerDevices();
    SimulatedSoundCard::Instance()->Reset();
    // Puts in the sound card's own mixer instead of a scripted one, so mixers_ stays empty in this
    // test.
    SetMixerDevicesForTesting({SimulatedSoundCard::Instance()->Mixer()});
    for (const char* line : {"AUX", "Line"}) {
        SCOPED_TRACE(line);
        ASSERT_EQ(open(line, "Crystal"), TVAPI_OK);
        ASSERT_EQ(openRecord(line), TVAPI_OK);
        EXPECT_EQ(productOf(param.hMixer), kSimulatedSoundCardName);
        close();
    }
    // One entry for one mixer is enough: the list is exactly full, yet the result is TVAPI_OK.
    tag_AUDIODEV_PARAM list[1];
    uint32_t found = 0;
    EXPECT_EQ(EnumerateAudioDevice(list, 1, &found), TVAPI_OK);
    EXPECT_EQ(listed(list, found), (std::vector<Listed>{{kSimulatedSoundCardName, "AUX", "Line"}}));
    // The sound card is shared by the whole process and TearDown resets only the mixer devices, so
    // its state is put back here.
    SimulatedSoundCard::Instance()->Reset();
}

}  // namespace
