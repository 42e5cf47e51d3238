/*
 * Drives a property page without opening a dialog, against a real filter and once against a fake
 * that has only the interface. A case connects the page, calls InitDialog to load the radios from
 * the filter, then clicks and applies. A click changes the page alone, and the filter hears of it
 * at Apply. Connect comes first, as Disconnect, InitDialog and Apply answer E_UNEXPECTED without
 * it. The last test gets both objects by class id and joins them the same way.
 */
#include "CChannelModePropertyPage.h"

#include <gtest/gtest.h>

#include <memory>

#include "CChannelModeFilter.h"
#include "ChannelModeServer.h"
#include "filters/SiteRecorder.h"

using namespace humlet;
using filtertest::SiteRecorder;

namespace {

// A filter as seen through its interface only, holding whatever mode and channel count a case needs.
struct FakeChannelMode final : IChannelMode {
    // Hands out `this` without counting a reference, so the fake can live on a test's stack.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        *object = iid == IID_IChannelMode ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT GetMode(_CHANNEL_MODE* m) override {
        *m = mode;
        return S_OK;
    }
    HRESULT SetMode(_CHANNEL_MODE m) override {
        mode = m;
        return S_OK;
    }
    HRESULT GetChannels(uint32_t* c) override {
        *c = channels;
        return S_OK;
    }
    _CHANNEL_MODE mode = CHANNEL_MODE_NONE;
    uint32_t channels = 2;
};

// Failures are reported with EXPECT, since a fatal assertion cannot be used in a function that
// returns a value; the caller gets the filter either way.
std::unique_ptr<CChannelModeFilter> negotiated(uint16_t channels, _CHANNEL_MODE mode) {
    auto filter = std::make_unique<CChannelModeFilter>();
    const WaveFormat format{WAVE_FORMAT_PCM, channels, 48000, 16};
    EXPECT_EQ(filter->SetMediaType(&format), S_OK);
    EXPECT_EQ(filter->SetMode(mode), S_OK);
    return filter;
}

IUnknown* unknownOf(CChannelModeFilter& filter) {
    return static_cast<IChannelMode*>(&filter);
}

}  // namespace

TEST(CChannelModePropertyPage, ConnectAndDisconnectCheckTheirObject) {
    CChannelModePropertyPage page;
    EXPECT_EQ(page.Disconnect(), E_UNEXPECTED);
    EXPECT_EQ(page.Connect(nullptr), E_POINTER);
    CChannelModePropertyPage notAFilter;
    EXPECT_EQ(page.Connect(&notAFilter), E_NOINTERFACE);
    // The two refused connects must leave nothing behind, so these calls still find no filter.
    EXPECT_EQ(page.InitDialog(), E_UNEXPECTED);
    EXPECT_EQ(page.Apply(), E_UNEXPECTED);

    auto filter = negotiated(2, CHANNEL_MODE_NONE);
    EXPECT_EQ(page.Connect(unknownOf(*filter)), S_OK);
    EXPECT_EQ(page.Disconnect(), S_OK);
    EXPECT_EQ(page.Disconnect(), E_UNEXPECTED);
    EXPECT_EQ(page.Apply(), E_UNEXPECTED);
}

TEST(CChannelModePropertyPage, MonoShowsNoFunctionWithTheRadiosDisabled) {
    // One channel and six give the same result. The filter holds CHANNEL_MODE_R_MONO, yet 1002,
    // the radio of CHANNEL_MODE_NONE, is checked: without stereo the stored mode is not shown.
    for (uint16_t channels : {1, 6}) {
        auto filter = negotiated(channels, CHANNEL_MODE_R_MONO);
        CChannelModePropertyPage page;
        ASSERT_EQ(page.Connect(unknownOf(*filter)), S_OK);
        ASSERT_EQ(page.InitDialog(), S_OK);
        EXPECT_EQ(page.CheckedRadio(), 1002);
        EXPECT_FALSE(page.RadiosEnabled());
        page.Click(1004);  // a disabled radio sends nothing
        EXPECT_FALSE(page.IsDirty());
    }
    // With no media type set there is no stereo either, so the page looks as it does for mono.
    CChannelModeFilter unnegotiated;
    CChannelModePropertyPage page;
    ASSERT_EQ(page.Connect(unknownOf(unnegotiated)), S_OK);
    ASSERT_EQ(page.InitDialog(), S_OK);
    EXPECT_EQ(page.CheckedRadio(), 1002);
    EXPECT_FALSE(page.RadiosEnabled());
}

TEST(CChannelModePropertyPage, StereoChecksTheModeAndAClickThenApplySetsIt) {
    auto filter = negotiated(2, CHANNEL_MODE_L_TO_R);
    CChannelModePropertyPage page;
    SiteRecorder site;
    page.SetPageSite(&site);
    ASSERT_EQ(page.Connect(unknownOf(*filter)), S_OK);
    ASSERT_EQ(page.InitDialog(), S_OK);
    EXPECT_EQ(page.CheckedRadio(), 1005);
    EXPECT_TRUE(page.RadiosEnabled());

    page.Click(1005);  // already the page's mode
    // 1001 and 1007 lie just outside the radio ids, one on each side.
    page.Click(1001);  // not a radio
    page.Click(1007);
    EXPECT_FALSE(page.IsDirty());
    EXPECT_EQ(site.calls, 0);

    page.Click(1006);
    EXPECT_EQ(page.CheckedRadio(), 1006);
    EXPECT_TRUE(page.IsDirty());
    EXPECT_EQ(site.calls, 1);
    EXPECT_EQ(site.last, PROPPAGESTATUS_DIRTY);
    _CHANNEL_MODE mode = CHANNEL_MODE_NONE;
    ASSERT_EQ(filter->GetMode(&mode), S_OK);
    EXPECT_EQ(mode, CHANNEL_MODE_L_TO_R);  // nothing reaches the filter before Apply

    EXPECT_EQ(page.Apply(), S_OK);
    ASSERT_EQ(filter->GetMode(&mode), S_OK);
    EXPECT_EQ(mode, CHANNEL_MODE_R_TO_L);
    EXPECT_FALSE(page.IsDirty());

    // Choosing CHANNEL_MODE_NONE must reach the filter like any other mode, not count as nothing
    // chosen.
    page.Click(1002);
    EXPECT_EQ(page.Apply(), S_OK);
    ASSERT_EQ(filter->GetMode(&mode), S_OK);
    EXPECT_EQ(mode, CHANNEL_MODE_NONE);
}

TEST(CChannelModePropertyPage, AModeBeyondTheRadiosChecksNone) {
    FakeChannelMode fake;
    // The radios stay enabled because the fake reports two channels; 0 as the checked radio means
    // none is.
    fake.mode = static_cast<_CHANNEL_MODE>(7);
    CChannelModePropertyPage page;
    ASSERT_EQ(page.Connect(&fake), S_OK);
    ASSERT_EQ(page.InitDialog(), S_OK);
    EXPECT_EQ(page.CheckedRadio(), 0);
    EXPECT_TRUE(page.RadiosEnabled());
}

TEST(ChannelModeServer, MakesTheFilterAndThePageByClassId) {
    auto object = CreateInstance(CLSID_ChannelModeFilter);
    ASSERT_NE(object, nullptr);
    void* channelMode = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IChannelMode, &channelMode), S_OK);
    // The void pointer came from a query for IChannelMode, so it may be cast back to that type
    // only.
    EXPECT_EQ(static_cast<IChannelMode*>(channelMode)->SetMode(CHANNEL_MODE_L_MONO), S_OK);

    auto pageObject = CreateInstance(CLSID_ChannelModePropertyPage);
    // `pageObject` keeps the ownership; the cast yields null if the class id made some other
    // class.
    auto* page = dynamic_cast<CChannelModePropertyPage*>(pageObject.get());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Connect(object.get()), S_OK);
    ASSERT_EQ(page->InitDialog(), S_OK);
    EXPECT_EQ(page->CheckedRadio(), 1002);  // not negotiated: no channels yet

    EXPECT_EQ(CreateInstance(IID_IChannelMode), nullptr);
    EXPECT_STREQ(kServerTemplates[0].name, "Vantrelle Humlet");
    EXPECT_STREQ(kServerTemplates[1].name, "Vantrelle Humlet Property Page");
}
