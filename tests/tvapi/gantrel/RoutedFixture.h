/*
 * Builds a facade handle on simulated hardware, takes it into a mode through the real mode calls
 * and takes it apart again, so that a test body holds little more than the call it checks. The
 * fixture's constructor prepares card, mixer and registry; open() must come next, because enter(),
 * leaveMode() and snapshot() all use the handle. A test can take a Snapshot before a call and
 * compare it with one taken after. The destructor leaves whatever mode is still set and then frees
 * the handle. Card and sound card are shared by the whole process, so they are reset before and
 * after each test.
 */
#pragma once
// What the routed accessors' tests share: a handle made by the facade on the simulated card and
// sound card (the simulated mixer the only one), entered into each of the five modes through the
// real mode libraries, and what the mixer lines and the handle hold for "nothing changed".

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "BandStreams.h"
#include "Brisklet.h"
#include "CardDevices.h"
#include "Cardlink.h"
#include "Gantrel.h"
#include "Glancer.h"
#include "Holdspool.h"
#include "Mixer.h"
#include "MixerBackend.h"
#include "Rewindle.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"
#include "Windrel.h"
#include "platform/FakeClock.h"
#include "platform/RecordingWindow.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"
#include "support/TempDir.h"

namespace routedtest {

using namespace tvapi;

// Indexed by the handle's mode number in test traces, so the order must follow the TVAPI_MODE_
// values.
inline constexpr const char* kModeNames[] = {"Idle", "Capture", "Surf", "TimeShift", "FilePlay"};
inline constexpr const char* kLine1 = "AUX";   // the tuner's sound on the simulated sound card
inline constexpr const char* kLine2 = "Line";  // its line input, when the registry names it

// Creates the key when it is missing. A failed assertion leaves this helper but not its caller, so
// the test goes on with the failure recorded.
inline void SetLayerString(const char* key, const char* name, const std::string& text) {
    platform::HKEY k = nullptr;
    ASSERT_EQ(
        platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &k, nullptr),
        0);
    // The size counts the terminator, so "Line" is stored as 5 bytes.
    ASSERT_EQ(platform::RegSetValueEx(k, name, platform::REG_SZ,
                                      reinterpret_cast<const platform::BYTE*>(text.c_str()),
                                      static_cast<uint32_t>(text.size() + 1)),
              0);
    platform::RegCloseKey(k);
}

// One control of the simulated mixer: a speaker-side mute or volume, or a recording-side level.
struct Control {
    uint32_t destination;
    // Not owned: the pointer must outlive the Control, as the literals used here do.
    const char* source;
    uint32_t type;
};
inline Control MuteOf(const char* source) {
    return {devices::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, source, devices::MIXERCONTROL_CONTROLTYPE_MUTE};
}
inline Control VolumeOf(const char* source) {
    return {devices::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, source, devices::MIXERCONTROL_CONTROLTYPE_VOLUME};
}
// A recording level is a volume control too; what sets it apart from VolumeOf is the wave-in
// destination.
inline Control RecordLevelOf(const char* source) {
    return {devices::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, source, devices::MIXERCONTROL_CONTROLTYPE_VOLUME};
}
// Gives the first value of the control. The at(0) throws for a control without values, which fails
// the test instead of reading past the end.
inline uint32_t Read(const Control& c) {
    auto mixer = devices::SimulatedSoundCard::Instance()->Mixer();
    return mixer->Values(mixer->FindControl(c.destination, c.source, c.type)).at(0);
}
// Reads the present values first and changes the first one, so any further values of the control
// are written back as they were.
inline void Write(const Control& c, uint32_t value) {
    auto mixer = devices::SimulatedSoundCard::Instance()->Mixer();
    const uint32_t id = mixer->FindControl(c.destination, c.source, c.type);
    auto values = mixer->Values(id);
    values.at(0) = value;
    mixer->SetValues(id, values);
}

// What a refused call must leave as it was.
struct Snapshot {
    int32_t dispChannel, channel, input;
    // Mute, volume and recording level of kLine1, then the same three of kLine2: index 4 is the
    // volume of "Line".
    std::vector<uint32_t> mixer;
    uint32_t carrier;
    // The antenna table followed by the cable table.
    std::vector<int32_t> tables;
    // Compares member by member, so a field added here takes part without further code.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

class RoutedTest : public testing::Test {
  protected:
    // The members are built before this body runs, so the temporary registry and the folder are
    // already there when the data folder is registered.
    RoutedTest() {
        resetCard();
        devices::SetMixerDevicesForTesting({devices::SimulatedSoundCard::Instance()->Mixer()});
        SetLayerString("Software\\Vantrelle\\Pellix\\AppPath", "APP_DATA_PATH", folder.path());
    }
    // The mode is left first, because UnintializeTVAPI refuses a handle that still has a mode
    // object attached. A test that failed before open() has no handle to free.
    ~RoutedTest() override {
        if (handle) {
            leaveMode();
            EXPECT_EQ(UnintializeTVAPI(handle), TVAPI_OK);
        }
        // Counted after the handle is freed, since a live handle keeps its mixers open.
        EXPECT_EQ(devices::OpenMixerCount(), 0u) << "a mixer was left open";
        devices::ResetMixerDevices();
        resetCard();
    }
    static void resetCard() {
        // One call is not taken as enough; the loop goes on until CARD_Free returns false.
        while (CARD_Free()) {
        }
        devices::RegisterCardDevices();
        devices::SimulatedCard::Instance()->Reset();
        devices::SimulatedSoundCard::Instance()->Reset();
        // Done last, so the simulated card is current whatever card the test before left behind.
        devices::SetCurrentCard(devices::SimulatedCard::Instance());
    }

    // The facade's handle; with `distinctLines` the composite and S-video sound has a line of its own.
    void open(bool distinctLines = false) {
        // Must be written before the handle is made, because the names are read then. Without it
        // both lines are "AUX".
        if (distinctLines)
            SetLayerString("Software\\Vantrelle\\Pellix\\Gantrel", "AudioCapture LineIn", kLine2);
        // The fake clock ends with this function, so everything after open() runs on the real one.
        platform::FakeClock clock;  // the start-up wait passes at once
        clock.setAutoAdvance(true);
        handle = InitializeTVAPI();
        ASSERT_NE(handle, nullptr);
    }

    // Into `mode` through its library, the graph running (the time-shift player built, stopped).
    void enter(int mode) {
        // Idle needs no call: it falls to the default branch and the check at the end confirms
        // that the handle is idle.
        switch (mode) {
            case TVAPI_MODE_CAPTURE:
                ASSERT_EQ(InitTVCapture(handle, window.hwnd(), CAPTURE_MODE_320X240, 0), TVAPI_OK);
                ASSERT_EQ(StartPreview(handle), TVAPI_OK);
                break;
            case TVAPI_MODE_SURF: {
                BITMAPINFO format{};
                ASSERT_EQ(InitTVSurf(handle, &format), TVAPI_OK);
                ASSERT_EQ(StartTVSurf(handle), TVAPI_OK);
                break;
            }
            case TVAPI_MODE_TIMESHIFT: {
                const std::string file = folder.path() + "/timeshift.mpg";
                ASSERT_EQ(InitTimeShiftRecord(handle, file.c_str(), 4000, 224000, 2, 0), TVAPI_OK);
                ASSERT_EQ(StartTimeShiftRecord(handle), TVAPI_OK);
                // The recorder is already writing the file that the player is built on, so the
                // record calls have to come first.
                ASSERT_EQ(InitTimeShiftPlay(handle, file.c_str(), window.hwnd(), 0), TVAPI_OK);
                break;
            }
            case TVAPI_MODE_FILEPLAY: {
                // Static, so the stream is made once for the process and its path stays valid for
                // each test that enters this mode.
                static const std::string file = windreltest::BandProgramStream(4);
                ASSERT_FALSE(file.empty());
                ASSERT_EQ(InitFilePlay(handle, file.c_str(), window.hwnd(), 1), TVAPI_OK);
                break;
            }
            default:
                break;
        }
        ASSERT_EQ(handle->nMode, mode);
    }

    // Does nothing on an idle handle, so a test may leave a mode itself and the destructor can
    // call this again. It uses EXPECT so that a failed step does not stop the later ones.
    void leaveMode() {
        switch (handle->nMode) {
            case TVAPI_MODE_CAPTURE:
                EXPECT_EQ(CloseTVCapture(handle), TVAPI_OK);
                break;
            case TVAPI_MODE_SURF:
                // A test may have stopped the graph already.
                if (handle->bRunning) {
                    EXPECT_EQ(StopTVSurf(handle), TVAPI_OK);
                }
                EXPECT_EQ(CloseTVSurf(handle), TVAPI_OK);
                break;
            case TVAPI_MODE_TIMESHIFT:
                // The reverse of enter(): the player goes before the recorder whose file it plays.
                if (handle->pTimeShiftPlay) {
                    EXPECT_EQ(CloseTimeShiftPlay(handle), TVAPI_OK);
                }
                EXPECT_EQ(CloseTimeShiftRecord(handle, 0, 0), TVAPI_OK);
                break;
            case TVAPI_MODE_FILEPLAY:
                EXPECT_EQ(CloseFilePlay(handle), TVAPI_OK);
                break;
            default:
                break;
        }
    }

    Snapshot snapshot() const {
        // The values stand in the order of the Snapshot fields; the two empty braces are the
        // vectors filled below.
        Snapshot s{handle->nDispChannel,
                   handle->nChannel,
                   handle->nInputMode,
                   {},
                   devices::SimulatedCard::Instance()->TunedCarrierKHz(),
                   {}};
        for (const char* line : {kLine1, kLine2})
            for (const Control& c : {MuteOf(line), VolumeOf(line), RecordLevelOf(line)})
                s.mixer.push_back(Read(c));
        s.tables.assign(std::begin(handle->anRFFrequency), std::end(handle->anRFFrequency));
        s.tables.insert(s.tables.end(), std::begin(handle->anCableFrequency),
                        std::end(handle->anCableFrequency));
        return s;
    }

    // Whether another thread can take the handle lock now.
    bool lockFree() const {
        // The question is put from a new thread because the calling one may be the holder: a
        // recursive lock would let its holder in again, and a plain one must not be tried by it.
        // The get() waits for the answer.
        return std::async(std::launch::async,
                          [h = handle] {
                              if (!h->csLock.try_lock()) return false;
                              h->csLock.unlock();
                              return true;
                          })
            .get();
    }

    // Members are destroyed after the destructor's body, so registry, folder and window still
    // exist while the handle is closed.
    platform::TempRegistry registry;
    testsupport::TempDir folder;
    platform::RecordingWindow window{platform::RecordingWindow::Options().onOwnThread()};
    // Null until open() succeeds, which is how the destructor knows whether there is anything to
    // free.
    tag_TVAPI_HANDLE* handle = nullptr;
};

}  // namespace routedtest
