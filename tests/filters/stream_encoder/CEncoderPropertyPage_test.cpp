// The property page without drawing: what it shows for the filter's settings, what the user's
// actions change, and what reaches the filter on Activate, Deactivate and Apply.
#include "CEncoderPropertyPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AudioRateTable.h"
#include "CStreamEncoderFilter.h"
#include "EncoderStore.h"
#include "FrameRateIndex.h"
#include "StreamEncoderServer.h"
#include "filters/SiteRecorder.h"

using namespace ferrolite;
using ferrolite::testing::EncoderStore;
using filtertest::SiteRecorder;

namespace {

// The interface only, recording the order of the calls.
struct RecordingConfig final : IStreamEncoderConfig {
    // Answers for the configuration interface alone and counts no reference, so the fake can live
    // on the stack.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        *object = iid == IID_IStreamEncoderConfig ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // Getters are logged by name and setters with their value, so comparing one list of strings
    // checks the order of the calls and what was passed. The values returned are fixed: what a
    // setter is given later does not change them.
    HRESULT get(const char* name, uint32_t* out, uint32_t value) {
        calls.push_back(name);
        *out = value;
        return S_OK;
    }
    HRESULT set(const char* name, uint32_t value) {
        calls.push_back(std::string(name) + "(" + std::to_string(value) + ")");
        return S_OK;
    }
    HRESULT GetDataRate(uint32_t* v) override { return get("GetDataRate", v, 4000); }
    HRESULT SetDataRate(uint32_t v) override { return set("SetDataRate", v); }
    HRESULT GetDCT(uint32_t* v) override { return get("GetDCT", v, 0); }
    HRESULT SetDCT(uint32_t v) override { return set("SetDCT", v); }
    HRESULT GetMpegFDCTMode(uint32_t* v) override { return get("GetMpegFDCTMode", v, 0); }
    HRESULT SetMpegFDCTMode(uint32_t v) override { return set("SetMpegFDCTMode", v); }
    HRESULT GetVideoTimeStampFlg(uint32_t* v) override { return get("GetVideoTimeStampFlg", v, 0); }
    HRESULT SetVideoTimeStampFlg(uint32_t v) override { return set("SetVideoTimeStampFlg", v); }
    HRESULT GetAudioSyncFlg(uint32_t* v) override { return get("GetAudioSyncFlg", v, 1); }
    HRESULT SetAudioSyncFlg(uint32_t v) override { return set("SetAudioSyncFlg", v); }
    HRESULT GetMpegType(uint32_t* v) override { return get("GetMpegType", v, 2); }
    HRESULT SetMpegType(uint32_t v) override { return set("SetMpegType", v); }
    HRESULT GetMpegQuality(uint32_t* v) override { return get("GetMpegQuality", v, 0); }
    HRESULT SetMpegQuality(uint32_t v) override { return set("SetMpegQuality", v); }
    HRESULT GetFrameMaxRate(uint32_t* v) override { return get("GetFrameMaxRate", v, 0); }
    HRESULT SetFrameMaxRate(uint32_t v) override { return set("SetFrameMaxRate", v); }
    HRESULT GetFrameMinRate(uint32_t* v) override { return get("GetFrameMinRate", v, 7); }
    HRESULT SetFrameMinRate(uint32_t v) override { return set("SetFrameMinRate", v); }
    HRESULT GetFrameRate(uint32_t* v) override { return get("GetFrameRate", v, 0); }
    HRESULT SetFrameRate(uint32_t v) override { return set("SetFrameRate", v); }
    // The channel count is written apart because `get` fills a single result. Two channels select
    // the stereo list, which has an entry for 224000.
    HRESULT GetAudioRate(uint32_t* rate, uint32_t* channels) override {
        *channels = 2;
        return get("GetAudioRate", rate, 224000);
    }
    HRESULT SetAudioRate(uint32_t v) override { return set("SetAudioRate", v); }
    HRESULT SetMpegDoubleLine(uint32_t v) override { return set("SetMpegDoubleLine", v); }
    std::vector<std::string> calls;
};

// Goes through one named interface, which settles which IUnknown base is meant when a class has
// several.
IUnknown* unknownOf(CStreamEncoderFilter& filter) {
    return static_cast<IStreamEncoderConfig*>(&filter);
}

}  // namespace

TEST(EncoderPageResources, TheListsMatchTheRatesTheFilterSpeaks) {
    EXPECT_EQ(IDD_ENCODER_PAGE, 101);
    EXPECT_STREQ(kEncoderPageTitle, "Configuration");
    // The page shows texts while the filter works with numbers, and the two are matched by index.
    // The audio texts are in thousands: 224000 must read "224". Changing one table without the
    // other fails here.
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(kFrameRateTexts[i], std::to_string(kFrameRates[i]));
        EXPECT_EQ(kMonoAudioTexts[i], std::to_string(kMonoAudioRates[i] / 1000));
        EXPECT_EQ(kStereoAudioTexts[i], std::to_string(kStereoAudioRates[i] / 1000));
    }
    std::set<int> ids;
    for (const PageControl& c : kEncoderPageControls) {
        // Labels may share IDC_STATIC. Every other control needs an id of its own, and `insert`
        // reports a repeated one through `second`.
        if (c.id != IDC_STATIC) {
            EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        }
    }
    EXPECT_EQ(ids.size(), 20u);
}

TEST(CEncoderPropertyPage, ConnectAndDisconnectCheckTheirObject) {
    CEncoderPropertyPage page;
    EXPECT_EQ(page.Disconnect(), E_UNEXPECTED);
    EXPECT_EQ(page.Connect(nullptr), E_POINTER);
    // A second page serves as an object that is valid but does not offer the filter's interface.
    CEncoderPropertyPage notAFilter;
    EXPECT_EQ(page.Connect(&notAFilter), E_NOINTERFACE);
    // The failed connects must not count as a connection, so every call that needs the filter
    // still refuses.
    EXPECT_EQ(page.Activate(), E_UNEXPECTED);
    EXPECT_EQ(page.Deactivate(), E_UNEXPECTED);
    EXPECT_EQ(page.Apply(), E_UNEXPECTED);
    RecordingConfig config;
    EXPECT_EQ(page.Connect(&config), S_OK);
    EXPECT_EQ(page.Disconnect(), S_OK);
    // The first Disconnect has let go of the filter, so there is nothing left for a second one.
    EXPECT_EQ(page.Disconnect(), E_UNEXPECTED);
}

TEST(CEncoderPropertyPage, ConnectReadsAndApplySetsInTheirOrder) {
    RecordingConfig config;
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(&config), S_OK);
    // Connect reads the settings once, before anything is shown. The line mode is not among them,
    // which is why the page cannot show the value the filter holds.
    EXPECT_EQ(config.calls, (std::vector<std::string>{"GetDataRate", "GetVideoTimeStampFlg",
                                                      "GetAudioSyncFlg", "GetMpegType", "GetMpegQuality",
                                                      "GetAudioRate", "GetDCT", "GetMpegFDCTMode",
                                                      "GetFrameMaxRate", "GetFrameMinRate", "GetFrameRate"}));
    // The log is emptied between steps so that each list holds the calls of one step.
    config.calls.clear();
    ASSERT_EQ(page.Activate(), S_OK);
    // Showing the page already writes to the filter: the line mode goes back to 0 without any user
    // action.
    EXPECT_EQ(config.calls, (std::vector<std::string>{"SetMpegDoubleLine(0)"}));
    config.calls.clear();
    ASSERT_EQ(page.Apply(), S_OK);
    // With no control touched, Apply sends back the values read by Connect. The maximum, minimum
    // and start frame rates come in that order because the filter limits each later one by those
    // before it. The line mode is sent both first and last.
    EXPECT_EQ(config.calls, (std::vector<std::string>{
                                "SetMpegDoubleLine(0)", "SetAudioRate(224000)", "SetDataRate(4000)",
                                "SetVideoTimeStampFlg(0)", "SetAudioSyncFlg(1)", "SetMpegType(2)",
                                "SetMpegQuality(0)", "SetDCT(0)", "SetMpegFDCTMode(0)", "SetFrameMaxRate(0)",
                                "SetFrameMinRate(7)", "SetFrameRate(0)", "SetMpegDoubleLine(0)"}));
}

TEST(CEncoderPropertyPage, ActivateShowsTheSettings) {
    // The store is filled before the filter and the page exist, so what the controls show has come
    // from the store through the filter to the page.
    EncoderStore store;
    store.Put("VideoBitRate", 6000);
    store.Put("AudioBitRate", 128000);
    store.Put("VideoTimeStampFlg", 1);
    store.Put("AudioSyncFlg", 7);  // anything but 1 shows "Original"
    store.Put("MpegTypeFlg", 1);
    store.Put("MpegQuality", 2);
    store.Put("DCT", 1);
    store.Put("FrameMaxRate", 20);
    store.Put("FrameMinRate", 5);
    store.Put("FrameRate", 10);
    CStreamEncoderFilter filter;
    // This setting is given to the filter directly, not through the store.
    filter.SetMpegFDCTMode(1);
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    // Connecting alone does not make the page active.
    EXPECT_FALSE(page.IsActive());
    ASSERT_EQ(page.Activate(), S_OK);
    EXPECT_TRUE(page.IsActive());
    const EncoderPageControls& c = page.Controls();
    EXPECT_EQ(c.spinPosition, 6000);
    EXPECT_EQ(c.spinMin, 600);
    EXPECT_EQ(c.spinMax, 10000);
    // Compares the addresses: the page must use the stereo table itself, not a list with equal
    // texts.
    EXPECT_EQ(c.audioEntries.data(), kStereoAudioTexts.data());
    EXPECT_EQ(c.audioSelection, 3);  // "128"
    EXPECT_EQ(c.timeStampRadio, IDC_CALC_TIMESTAMP);
    EXPECT_EQ(c.audioSyncRadio, IDC_SYNC_ORIGINAL);
    EXPECT_EQ(c.mpegTypeRadio, IDC_MPEG1);
    EXPECT_EQ(c.qualityRadio, IDC_QUALITY_HIGH);
    EXPECT_EQ(c.dctRadio, IDC_DCT_4X4);
    EXPECT_TRUE(c.fdctChecked);
    EXPECT_EQ(c.lineRadio, IDC_LINE_NORMAL);
    // The stored maximum of 20 is not in the list and falls between entry 0 (30) and entry 1 (15);
    // the page shows entry 1. The other two rates, 5 and 10, are entries 5 and 2.
    EXPECT_EQ(c.maxRateSelection, 1);
    EXPECT_EQ(c.minRateSelection, 5);
    EXPECT_EQ(c.startRateSelection, 2);
}

// The line mode follows its own path. Connect leaves the filter's value alone, Activate sets it to
// 0, and a click changes the radio only. The filter gets the choice when the page is left or
// applied.
TEST(CEncoderPropertyPage, OpeningResetsDoubleLineUntilDoubleIsChosenAndLeft) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    filter.SetMpegDoubleLine(1);
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    EXPECT_EQ(filter.Settings().doubleLine, 1u);
    ASSERT_EQ(page.Activate(), S_OK);
    EXPECT_EQ(filter.Settings().doubleLine, 0u);
    page.ClickRadio(IDC_LINE_DOUBLE);
    // The click has changed the control but not yet the filter.
    EXPECT_EQ(filter.Settings().doubleLine, 0u);
    ASSERT_EQ(page.Deactivate(), S_OK);
    EXPECT_EQ(filter.Settings().doubleLine, 1u);
    ASSERT_EQ(page.Activate(), S_OK);  // shown again: reset, and "Normal" checked
    EXPECT_EQ(filter.Settings().doubleLine, 0u);
    EXPECT_EQ(page.Controls().lineRadio, IDC_LINE_NORMAL);
    // The second way to hand the choice over: Apply writes it while the page is still shown.
    page.ClickRadio(IDC_LINE_DOUBLE);
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(filter.Settings().doubleLine, 1u);
}

TEST(CEncoderPropertyPage, DefaultThenApplyStoresTheDefaults) {
    EncoderStore store;
    // The stored values differ from the defaults expected below, so a setting that Default or
    // Apply skipped would be found with its old value. Only the quality is meant to stay.
    store.Put("VideoBitRate", 6000);
    store.Put("AudioBitRate", 128000);
    store.Put("DCT", 1);
    store.Put("VideoTimeStampFlg", 1);
    store.Put("AudioSyncFlg", 0);
    store.Put("MpegTypeFlg", 1);
    store.Put("MpegQuality", 2);
    store.Put("FrameMaxRate", 15);
    store.Put("FrameMinRate", 5);
    store.Put("FrameRate", 10);
    CStreamEncoderFilter filter;
    filter.SetMpegFDCTMode(1);
    SiteRecorder site;
    CEncoderPropertyPage page;
    page.SetPageSite(&site);
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    ASSERT_EQ(page.Activate(), S_OK);
    page.ClickRadio(IDC_LINE_DOUBLE);
    // Default works on the controls, and the store is looked at only after Apply. It leaves the
    // quality and the line mode as the user has them.
    page.ClickDefault();
    EXPECT_EQ(page.Controls().qualityRadio, IDC_QUALITY_HIGH);  // kept
    EXPECT_EQ(page.Controls().lineRadio, IDC_LINE_DOUBLE);      // kept
    ASSERT_EQ(page.Apply(), S_OK);

    EXPECT_EQ(store.Held("VideoBitRate"), 4000u);
    EXPECT_EQ(store.Held("AudioBitRate"), 224000u);
    EXPECT_EQ(store.Held("DCT"), 0u);
    EXPECT_EQ(store.Held("VideoTimeStampFlg"), 0u);
    EXPECT_EQ(store.Held("AudioSyncFlg"), 1u);
    EXPECT_EQ(store.Held("MpegTypeFlg"), 2u);
    EXPECT_EQ(store.Held("MpegQuality"), 2u);
    for (const char* name : {"FrameMaxRate", "FrameMinRate", "FrameRate"})
        EXPECT_EQ(store.Held(name), 30u) << name;  // index 0 each
    // Read from the filter, where this setting was made, like the line mode below.
    EXPECT_EQ(filter.Settings().fdct, 0u);
    EXPECT_EQ(filter.Settings().doubleLine, 1u);
}

// The order decides the outcome. The start rate of 2 is raised to 5 because the new minimum is
// already in place; sent before it, the 2 would be measured against the old minimum of 3.
TEST(CEncoderPropertyPage, TheRateLimitsApplyInTheOrderMaximumMinimumStart) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    ASSERT_EQ(page.Activate(), S_OK);
    page.SelectListEntry(IDC_MAX_FRAME_RATE, 1);    // 15
    page.SelectListEntry(IDC_MIN_FRAME_RATE, 5);    // 5, above the minimum held (3)
    page.SelectListEntry(IDC_START_FRAME_RATE, 8);  // 2, below the new minimum
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(store.Held("FrameMaxRate"), 15u);
    EXPECT_EQ(store.Held("FrameMinRate"), 5u);
    EXPECT_EQ(store.Held("FrameRate"), 5u);

    // The second round meets the limits from above. The minimum of 30 is cut to the new maximum of
    // 10; had it been sent first, it would have been measured against the old maximum of 15.
    page.SelectListEntry(IDC_MAX_FRAME_RATE, 2);    // 10
    page.SelectListEntry(IDC_MIN_FRAME_RATE, 0);    // 30: lowered to the new maximum
    page.SelectListEntry(IDC_START_FRAME_RATE, 0);  // 30: lowered to 10
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(store.Held("FrameMaxRate"), 10u);
    EXPECT_EQ(store.Held("FrameMinRate"), 10u);
    EXPECT_EQ(store.Held("FrameRate"), 10u);
}

TEST(CEncoderPropertyPage, TheAudioListFollowsTheChannelCount) {
    // One row per channel count: the table expected in the list, the rate its first entry stores,
    // and the rate Default chooses.
    struct Case {
        uint32_t channels;
        const char* const* entries;
        uint32_t first, byDefault;
    };
    // Six channels use the stereo list like two do. The mono list has lower rates, and its default
    // of 112000 is half the stereo one.
    for (const Case& c :
         {Case{1, kMonoAudioTexts.data(), 32000, 112000}, Case{2, kStereoAudioTexts.data(), 64000, 224000},
          Case{6, kStereoAudioTexts.data(), 64000, 224000}}) {
        SCOPED_TRACE(c.channels);
        EncoderStore store;
        store.Put("AudioChannelCount", c.channels);
        CStreamEncoderFilter filter;
        CEncoderPropertyPage page;
        ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
        ASSERT_EQ(page.Activate(), S_OK);
        EXPECT_EQ(page.Controls().audioEntries.data(), c.entries);
        // Entry 0 ties text and rate together: "32" in the mono list must be stored as 32000, and
        // "64" in the stereo list as 64000.
        page.SelectListEntry(IDC_AUDIO_KBPS, 0);
        ASSERT_EQ(page.Apply(), S_OK);
        EXPECT_EQ(store.Held("AudioBitRate"), c.first);
        // Default has to choose from the list now shown, since 224000 is not an entry of the mono
        // list.
        page.ClickDefault();
        ASSERT_EQ(page.Apply(), S_OK);
        EXPECT_EQ(store.Held("AudioBitRate"), c.byDefault);
    }
}

// One channel with the default 224000 bit/s: the list has no such entry and shows none, and the
// rate is left as it is instead of applying whatever text precedes the list.
TEST(CEncoderPropertyPage, AStoredRateThatIsNotInTheListStaysUnchanged) {
    EncoderStore store;
    store.Put("AudioChannelCount", 1);
    store.Put("AudioBitRate", 224000);
    CStreamEncoderFilter filter;
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    ASSERT_EQ(page.Activate(), S_OK);
    // -1 means that no entry is selected.
    EXPECT_EQ(page.Controls().audioSelection, -1);
    // Another setting is changed so that Apply has something to store. That shows the audio rate
    // was passed over on its own and Apply as a whole did its work.
    page.SetVideoKbps(5000);
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(store.Held("AudioBitRate"), 224000u);
    EXPECT_EQ(store.Held("VideoBitRate"), 5000u);
    EXPECT_EQ(filter.Settings().audioBitRate, 224000u);

    // The host changes the rate while the page is open: the page does not put the old one back.
    EXPECT_EQ(filter.SetAudioRate(48000), S_OK);
    // Leaving the page and applying it are both tried after the host's change, as either one could
    // write a remembered rate back.
    ASSERT_EQ(page.Deactivate(), S_OK);
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(store.Held("AudioBitRate"), 48000u);
}

// The encoder library refuses video below 600 kbit/s: the page cannot offer it.
TEST(CEncoderPropertyPage, TheVideoRateStaysWithinSixHundredAndTenThousand) {
    EncoderStore store;
    // Far below the range on purpose: the control shows 600, not the stored 32.
    store.Put("VideoBitRate", 32);
    CStreamEncoderFilter filter;
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    ASSERT_EQ(page.Activate(), S_OK);
    EXPECT_EQ(page.Controls().spinPosition, 600);
    // Just below the lower limit and well above the upper one; the control takes the nearest limit
    // instead of refusing the value.
    page.SetVideoKbps(599);
    EXPECT_EQ(page.Controls().spinPosition, 600);
    page.SetVideoKbps(20000);
    EXPECT_EQ(page.Controls().spinPosition, 10000);
    // The control stood at 10000, so the 600 found in the store after Apply comes from this call.
    page.SetVideoKbps(599);
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(store.Held("VideoBitRate"), 600u);
    // The interface itself still takes what a host passes.
    EXPECT_EQ(filter.SetDataRate(32), S_OK);
    EXPECT_EQ(store.Held("VideoBitRate"), 32u);
}

TEST(CEncoderPropertyPage, EachRadioAndTheCheckBoxReachTheirSetting) {
    // A radio to click, the stored setting it belongs to, and the value that setting must have
    // after Apply.
    struct Case {
        int click;
        const char* name;
        uint32_t stored;
    };
    const Case cases[] = {
        {IDC_DCT_4X4, "DCT", 1},
        {IDC_DCT_8X8, "DCT", 0},
        {IDC_CALC_TIMESTAMP, "VideoTimeStampFlg", 1},
        {IDC_ORIGINAL_FRAME, "VideoTimeStampFlg", 0},
        {IDC_SYNC_AUDIO, "AudioSyncFlg", 1},
        {IDC_SYNC_ORIGINAL, "AudioSyncFlg", 0},
        {IDC_MPEG1, "MpegTypeFlg", 1},
        {IDC_MPEG2, "MpegTypeFlg", 2},
        {IDC_QUALITY_HIGH, "MpegQuality", 2},
        {IDC_QUALITY_LOW, "MpegQuality", 0},
    };
    // One store, filter and page serve all the cases, so each click builds on the one before.
    // Radios of the same setting follow each other with different values, so the later one has to
    // overwrite what the earlier one stored.
    EncoderStore store;
    CStreamEncoderFilter filter;
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    ASSERT_EQ(page.Activate(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        page.ClickRadio(c.click);
        ASSERT_EQ(page.Apply(), S_OK);
        EXPECT_EQ(store.Held(c.name), c.stored);
    }
    // The check box flips with each click, so two clicks lead from 0 to 1 and back. Its result is
    // read from the filter's settings, not from the store.
    page.ClickFdct();
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(filter.Settings().fdct, 1u);
    page.ClickFdct();
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(filter.Settings().fdct, 0u);
}

TEST(CEncoderPropertyPage, CommandsWhileActiveMarkThePageDirty) {
    RecordingConfig config;
    SiteRecorder site;
    CEncoderPropertyPage page;
    // The site is set before the page is shown, so a notice sent too early would be counted.
    page.SetPageSite(&site);
    ASSERT_EQ(page.Connect(&config), S_OK);
    page.ClickRadio(IDC_MPEG1);  // not shown yet: no controls, nothing happens
    page.Command(IDC_DEFAULT);
    EXPECT_FALSE(page.IsDirty());
    EXPECT_EQ(site.calls, 0);

    ASSERT_EQ(page.Activate(), S_OK);
    // Filling the controls is not a user's change, although Activate sets all of them.
    EXPECT_FALSE(page.IsDirty());
    page.ClickRadio(IDC_MPEG1);
    EXPECT_TRUE(page.IsDirty());
    EXPECT_EQ(site.calls, 1);
    EXPECT_EQ(site.last, PROPPAGESTATUS_DIRTY);
    page.SelectListEntry(IDC_MAX_FRAME_RATE, 3);
    page.SetVideoKbps(3000);
    page.ClickFdct();
    // Three more commands make three more notices: the site is told each time, even though the
    // page is already dirty.
    EXPECT_EQ(site.calls, 4);
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_FALSE(page.IsDirty());

    // Once hidden, Apply sets what the controls held when the page was left.
    config.calls.clear();
    // The three setters looked for below carry 1, 3000 and 3. The fake's getters keep answering 2,
    // 4000 and 0, so these values can come only from the controls as they were when the page was
    // left.
    ASSERT_EQ(page.Deactivate(), S_OK);
    ASSERT_EQ(page.Apply(), S_OK);
    // The log begins with Deactivate handing over the line mode; the calls of Apply follow it.
    EXPECT_EQ(config.calls.front(), "SetMpegDoubleLine(0)");  // from leaving the page
    EXPECT_NE(std::find(config.calls.begin(), config.calls.end(), "SetMpegType(1)"), config.calls.end());
    EXPECT_NE(std::find(config.calls.begin(), config.calls.end(), "SetDataRate(3000)"), config.calls.end());
    EXPECT_NE(std::find(config.calls.begin(), config.calls.end(), "SetFrameMaxRate(3)"), config.calls.end());
}

// A list without a selection reads as an index above 9, so the filter keeps the rate it holds.
TEST(CEncoderPropertyPage, ARateListWithoutASelectionKeepsTheRate) {
    EncoderStore store;
    // 20 is not one of the list's rates, so if Apply wrote any entry instead of keeping the rate,
    // the stored value would change.
    store.Put("FrameRate", 20);
    CStreamEncoderFilter filter;
    CEncoderPropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(filter)), S_OK);
    ASSERT_EQ(page.Activate(), S_OK);
    // -1 takes the selection away.
    page.SelectListEntry(IDC_START_FRAME_RATE, -1);
    ASSERT_EQ(page.Apply(), S_OK);
    EXPECT_EQ(store.Held("FrameRate"), 20u);
}

TEST(CEncoderPropertyPage, ThePageMadeByClassIdConnectsToTheFilterMadeByClassId) {
    EncoderStore store;
    auto filter = CreateInstance(CLSID_StreamEncoder);
    auto object = CreateInstance(CLSID_StreamEncoderPropertyPage);
    // Both must exist before either pointer is used below.
    ASSERT_TRUE(filter && object);
    // The page is used through a plain pointer while `object` goes on owning it, so `object` has
    // to stay alive until the end. The cast gives null if the class id made another class.
    auto* page = dynamic_cast<CEncoderPropertyPage*>(object.get());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Connect(filter.get()), S_OK);
    ASSERT_EQ(page->Activate(), S_OK);
    page->ClickRadio(IDC_MPEG1);
    ASSERT_EQ(page->Apply(), S_OK);
    // The value in the store shows that the filter made by class id is connected to the same store
    // as one constructed directly.
    EXPECT_EQ(store.Held("MpegTypeFlg"), 1u);
    EXPECT_EQ(page->Disconnect(), S_OK);
}
