// One table of contract tests for the mixer interface, run against each mixer backend: the
// simulated sound card's, a scripted one (with a multiple control) and the ALSA simple mixer over
// the test control plug-in.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "AlsaMixer.h"
#include "DeviceTesting.h"
#include "Mixer.h"
#include "ScriptedMixer.h"
#include "SimulatedSoundCard.h"

namespace {

using namespace devices;

// The test parameter. A new value needs a case in makeBackend and a name in the lambda at the end
// of this suite, which calls whatever it does not recognise "Alsa".
enum class Backend { Simulated, Scripted, Alsa };

// The simulated card is one shared instance, so it is Reset before its mixer is handed out; the
// other two mixers are built anew on each call.
std::shared_ptr<MixerBackend> makeBackend(Backend b) {
    switch (b) {
        case Backend::Simulated:
            SimulatedSoundCard::Instance()->Reset();
            return SimulatedSoundCard::Instance()->Mixer();
        case Backend::Scripted: {
            MixerModel m =
                testsupport::ScriptedLayout("Scripted Mixer", {"CD", "AUX", "Line"}, {"AUX", "Mic"});
            // A multiple control of three items on the recording destination.
            m.destinations[1].line.controls.push_back(testsupport::ScriptedControl(
                100, MIXERCONTROL_CONTROLTYPE_VOLUME, MIXERCONTROL_CONTROLF_MULTIPLE, 3));
            // Leaves one source line with a single channel, for which the refusal test's
            // lineChannels + 1 comes to 2.
            m.destinations[1].sources[1].channels = 1;
            return std::make_shared<testsupport::ScriptedMixer>(m);
        }
        case Backend::Alsa:
            // Has to come before the AlsaMixer is constructed, because ALSA resolves a control's
            // name through its configuration.
            testsupport::UseAlsaTestConfig();
            return std::make_shared<AlsaMixer>(testsupport::kAlsaTestControl);
    }
    // Every case above returns, so only a value outside the enumerators gets here.
    return nullptr;
}

// A control with the counts that a details call on it needs, so that a test can size its values as
// channels * items without going back to the line.
struct Control {
    MIXERCONTROL control;
    uint32_t channels;  // of its details: 1 for a uniform control
    uint32_t items;     // 1 unless multiple
    // The owning line's channel count, kept even for a uniform control: on a stereo line such a
    // control has channels 1 and lineChannels 2.
    uint32_t lineChannels;
};

class MixerContract : public testing::TestWithParam<Backend> {
  protected:
    // The backend is installed as the only device, so its id is 0. The open count is read before
    // mixerOpen, which lets TearDown expect exactly that number again.
    void SetUp() override {
        SetMixerDevicesForTesting({makeBackend(GetParam())});
        openBefore_ = OpenMixerCount();
        ASSERT_EQ(mixerOpen(&mixer_, 0, 0, 0, 0), MMSYSERR_NOERROR);
    }
    // A test that closes the mixer itself must set mixer_ to null, or it would be closed a second
    // time here. The count is compared before the devices are reset, so a handle left open by a
    // test makes it fail.
    void TearDown() override {
        if (mixer_) mixerClose(mixer_);
        EXPECT_EQ(OpenMixerCount(), openBefore_);
        ResetMixerDevices();
    }

    // Walks the mixer through its handle and returns each destination directly followed by its
    // sources. Two destinations with three and two connections give seven lines: the first, its
    // three sources, the second, its two sources.
    std::vector<MIXERLINE> lines() {
        std::vector<MIXERLINE> out;
        MIXERCAPS caps{};
        // The same argument takes either a device id or an open handle, hence the cast.
        EXPECT_EQ(mixerGetDevCaps(reinterpret_cast<uintptr_t>(mixer_), &caps, sizeof caps), MMSYSERR_NOERROR);
        for (uint32_t d = 0; d < caps.cDestinations; ++d) {
            MIXERLINE dest{};
            dest.cbStruct = sizeof dest;
            dest.dwDestination = d;
            EXPECT_EQ(mixerGetLineInfo(mixer_, &dest, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
            out.push_back(dest);
            for (uint32_t s = 0; s < dest.cConnections; ++s) {
                MIXERLINE src{};
                src.cbStruct = sizeof src;
                src.dwDestination = d;
                src.dwSource = s;
                EXPECT_EQ(mixerGetLineInfo(mixer_, &src, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
                out.push_back(src);
            }
        }
        return out;
    }
    // Asks for all controls of a line in one call, which fills an array sized from the line's own
    // cControls. The order is that of lines().
    std::vector<Control> controls() {
        std::vector<Control> out;
        for (const MIXERLINE& l : lines()) {
            std::vector<MIXERCONTROL> c(l.cControls);
            // A line without controls has nothing to ask for, and the data pointer of an empty
            // vector may be null.
            if (c.empty()) continue;
            MIXERLINECONTROLS lc{};
            lc.cbStruct = sizeof lc;
            lc.dwLineID = l.dwLineID;
            lc.cControls = l.cControls;
            lc.cbmxctrl = sizeof(MIXERCONTROL);
            lc.pamxctrl = c.data();
            EXPECT_EQ(mixerGetLineControls(mixer_, &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
            // Derives the counts from the control's flags. A multiple, non-uniform control of
            // three items on a two-channel line gets channels 2 and items 3, six values in all; a
            // uniform one gets channels 1 whatever the line has.
            for (auto& x : c)
                out.push_back({x, (x.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : l.cChannels,
                               (x.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? x.cMultipleItems : 1,
                               l.cChannels});
        }
        return out;
    }
    // Reads or writes all values of a control in one call. Passing 0 for channels means the
    // control's own count; the tests pass 1 to set all channels as one, and lineChannels + 1 to
    // provoke a refusal.
    MMRESULT details(const Control& c, std::vector<uint32_t>* values, bool write, uint32_t channels = 0) {
        // A control that is not multiple must be addressed with an item count of 0, although
        // Control::items holds 1 for it so that the size products work.
        const uint32_t items = (c.control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.items : 0;
        // A write sends exactly channels * items values: a longer vector is cut and a shorter one
        // is filled up with zeros.
        if (write) values->resize((channels ? channels : c.channels) * c.items);
        return testsupport::MixerDetails(mixer_, c.control.dwControlID, channels ? channels : c.channels,
                                         items, values, write);
    }
    // One step of the control's own scale.
    static uint32_t tolerance(const MIXERCONTROL& c) {
        // Integer division: bounds of 0 to 65535 in 32 steps give 65535 / 31 = 2114. With one step
        // or none there is no scale to divide by, and 0 demands an exact match.
        return c.Metrics.cSteps > 1 ? (c.Bounds.dwMaximum - c.Bounds.dwMinimum) / (c.Metrics.cSteps - 1) : 0;
    }

    HMIXER mixer_ = nullptr;
    uint32_t openBefore_ = 0;
};

TEST_P(MixerContract, DevicesOpenCloseAndTellTheirName) {
    EXPECT_EQ(mixerGetNumDevs(), 1u);
    EXPECT_EQ(OpenMixerCount(), openBefore_ + 1);
    MIXERCAPS byId{}, byHandle{};
    ASSERT_EQ(mixerGetDevCaps(0, &byId, sizeof byId), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerGetDevCaps(reinterpret_cast<uintptr_t>(mixer_), &byHandle, sizeof byHandle),
              MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(byId.szPname), 0u);
    EXPECT_STREQ(byId.szPname, byHandle.szPname);
    EXPECT_EQ(byId.cDestinations, byHandle.cDestinations);
    HMIXER other = nullptr;
    // With one device installed, id 1 is the first one out of range.
    EXPECT_EQ(mixerOpen(&other, 1, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(other, nullptr);
    // The device id is valid this time, so the refusal has to come from the flags.
    EXPECT_EQ(mixerOpen(&other, 0, 0, 0, 0x10000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(mixerGetDevCaps(1, &byId, sizeof byId), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixerClose(mixer_), MMSYSERR_NOERROR);
    // mixer_ still holds the closed handle on purpose, so that a second close and a line query can
    // both be tried with it.
    EXPECT_EQ(mixerClose(mixer_), MMSYSERR_INVALHANDLE);
    MIXERLINE line{};
    line.cbStruct = sizeof line;
    EXPECT_EQ(mixerGetLineInfo(mixer_, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALHANDLE);
    // Keeps TearDown from closing the handle again.
    mixer_ = nullptr;
}

TEST_P(MixerContract, LinesAndControlsCanBeWalkedAndFoundAgain) {
    bool speakers = false, waveIn = false;
    for (const MIXERLINE& l : lines()) {
        const bool source = l.fdwLine & MIXERLINE_LINEF_SOURCE;
        if (!source) {
            speakers |= l.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
            waveIn |= l.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        }
        EXPECT_GT(l.cChannels, 0u);
        EXPECT_GT(std::strlen(l.szName), 0u);
        MIXERLINE again{};
        again.cbStruct = sizeof again;
        // Only the id is filled in, so the name, destination and control count compared below have
        // to come from the lookup by id.
        again.dwLineID = l.dwLineID;
        ASSERT_EQ(mixerGetLineInfo(mixer_, &again, MIXER_GETLINEINFOF_LINEID), MMSYSERR_NOERROR);
        EXPECT_STREQ(again.szName, l.szName);
        EXPECT_EQ(again.dwDestination, l.dwDestination);
        EXPECT_EQ(again.cControls, l.cControls);
    }
    EXPECT_TRUE(speakers);
    EXPECT_TRUE(waveIn);
    int mutes = 0, volumes = 0;
    for (const Control& c : controls()) {
        const MIXERCONTROL& x = c.control;
        EXPECT_TRUE(x.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE ||
                    x.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME);
        mutes += x.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE;
        volumes += x.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
        EXPECT_LT(x.Bounds.dwMinimum, x.Bounds.dwMaximum);
        MIXERCONTROL one{};
        MIXERLINECONTROLS lc{};
        lc.cbStruct = sizeof lc;
        lc.dwControlID = x.dwControlID;
        lc.cControls = 1;
        lc.cbmxctrl = sizeof one;
        lc.pamxctrl = &one;
        ASSERT_EQ(mixerGetLineControls(mixer_, &lc, MIXER_GETLINECONTROLSF_ONEBYID), MMSYSERR_NOERROR);
        // Compares whole structures, including the bytes behind the end of each name. Both sides
        // started out zeroed.
        EXPECT_EQ(0, std::memcmp(&one, &x, sizeof one));
    }
    EXPECT_GT(mutes, 0);
    EXPECT_GT(volumes, 0);
    MIXERLINE bad{};
    bad.cbStruct = sizeof bad;
    bad.dwDestination = 99;
    EXPECT_EQ(mixerGetLineInfo(mixer_, &bad, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALPARAM);
    // An unknown line id has an error code of its own, whereas the unknown destination index above
    // is an invalid parameter.
    bad.dwLineID = 0x00630000;
    EXPECT_EQ(mixerGetLineInfo(mixer_, &bad, MIXER_GETLINEINFOF_LINEID), MIXERR_INVALLINE);
}

TEST_P(MixerContract, EveryControlKeepsWhatIsWrittenPerChannelAndItem) {
    for (const Control& c : controls()) {
        SCOPED_TRACE(c.control.szName);
        const uint32_t min = c.control.Bounds.dwMinimum, max = c.control.Bounds.dwMaximum;
        std::vector<uint32_t> v, read;
        // Each write differs from the one before it, so a write that did nothing would show. For
        // bounds of 0 and 1 the middle rounds up to 1; for 0 to 65535 it is 32768.
        for (uint32_t value : {max, min, (min + max + 1) / 2}) {
            v.assign(c.channels * c.items, value);
            ASSERT_EQ(details(c, &v, true), MMSYSERR_NOERROR);
            ASSERT_EQ(details(c, &read, false), MMSYSERR_NOERROR);
            for (uint32_t r : read)
                EXPECT_NEAR(double(r), double(value), tolerance(c.control));
        }
        if (c.channels * c.items > 1) {  // each channel and item its own
            v.resize(c.channels * c.items);
            // Neighbouring entries get opposite ends of the range. Two channels of three items
            // receive min, max, min and then max, min, max. The ends are compared exactly, without
            // the tolerance.
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = i % 2 ? max : min;
            ASSERT_EQ(details(c, &v, true), MMSYSERR_NOERROR);
            ASSERT_EQ(details(c, &read, false), MMSYSERR_NOERROR);
            EXPECT_EQ(read, v);
        }
        if (c.channels > 1) {  // all channels as one: the first channel's value for every channel
            // Sends one channel's worth of values and reads back all channels: with two channels
            // of three items, three are written and six read. The alternating values left by the
            // block above make a channel that was missed visible.
            v.assign(c.items, max);
            ASSERT_EQ(details(c, &v, true, 1), MMSYSERR_NOERROR);
            ASSERT_EQ(details(c, &read, false), MMSYSERR_NOERROR);
            EXPECT_EQ(read, std::vector<uint32_t>(c.channels * c.items, max));
        }
    }
}

TEST_P(MixerContract, ValuesOutsideTheBoundsAndMalformedDetailsAreRefused) {
    for (const Control& c : controls()) {
        SCOPED_TRACE(c.control.szName);
        const uint32_t max = c.control.Bounds.dwMaximum;
        std::vector<uint32_t> v(c.channels * c.items, c.control.Bounds.dwMinimum), read;
        // Starts from the minimum, so that the read after the refused write can tell whether
        // anything was changed.
        ASSERT_EQ(details(c, &v, true), MMSYSERR_NOERROR);
        v.assign(c.channels * c.items, max + 1);
        EXPECT_EQ(details(c, &v, true), MIXERR_INVALVALUE);
        ASSERT_EQ(details(c, &read, false), MMSYSERR_NOERROR);
        EXPECT_EQ(read,
                  std::vector<uint32_t>(c.channels * c.items, c.control.Bounds.dwMinimum));  // unchanged
        EXPECT_EQ(details(c, &v, false, c.lineChannels + 1), MMSYSERR_INVALPARAM);
        // Filled in by hand because details() derives the item count and value size itself. Each
        // case below spoils one field, which is put right before the next.
        MIXERCONTROLDETAILS d{};
        d.cbStruct = sizeof d;
        d.dwControlID = c.control.dwControlID;
        d.cChannels = c.channels;
        d.cMultipleItems = c.items > 1 ? c.items + 1 : 0;
        d.cbDetails = sizeof(uint32_t);
        d.paDetails = read.data();
        if (c.items > 1) {
            EXPECT_EQ(mixerGetControlDetails(mixer_, &d, 0), MMSYSERR_INVALPARAM);
        }
        d.cMultipleItems = c.items > 1 ? c.items : 0;
        d.cbDetails = 2;
        EXPECT_EQ(mixerGetControlDetails(mixer_, &d, 0), MMSYSERR_INVALPARAM);
        d.cbDetails = sizeof(uint32_t);
        // The other fields are valid again by now, so the unknown id alone decides the result, for
        // reading and for writing.
        d.dwControlID = 0xDEAD;
        EXPECT_EQ(mixerGetControlDetails(mixer_, &d, 0), MIXERR_INVALCONTROL);
        EXPECT_EQ(mixerSetControlDetails(mixer_, &d, 0), MIXERR_INVALCONTROL);
        // The unknown id is still in place, yet the handle's error is expected: the handle is
        // judged before the control.
        EXPECT_EQ(mixerGetControlDetails(nullptr, &d, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mixerGetControlDetails(mixer_, nullptr, 0), MMSYSERR_INVALPARAM);
    }
}

// Runs each test above once per backend. The returned word becomes the end of the test's name,
// where googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, MixerContract,
                         testing::Values(Backend::Simulated, Backend::Scripted, Backend::Alsa),
                         [](const testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Simulated  ? "Simulated"
                                    : i.param == Backend::Scripted ? "Scripted"
                                                                   : "Alsa";
                         });

}  // namespace
