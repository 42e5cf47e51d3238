// Every class id of the table creates its element in this process, which links no plug-in (a
// separate check reads this executable's dependencies), and its interfaces work when obtained by id.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ClassTable.h"
#include "Graph.h"
#include "IAudioRateConfig.h"
#include "IChannelMode.h"
#include "IFileSinkFilter.h"
#include "IPersistStream.h"
#include "ISampleGrabber.h"
#include "IPropertyPages.h"
#include "ITelopInPlace.h"
#include "IVideoRendererProbe.h"
#include "IVideoWindow.h"
#include "platform/TempRegistry.h"

namespace {

using namespace media;

// The caption overlay reads the machine store when it is made: a store of this process's own.
const platform::TempRegistry kRegistry;

// The plug-ins this build makes (CMake passes their names); a class of a plug-in built later is
// reported as not registered until then.
bool pluginBuilt(const char* plugin) {
    // List and name are both wrapped in semicolons so that only a whole name matches: "capture" is
    // not found in ";tvscapture;humlet;".
    std::string built = ";" TVS_BUILT_PLUGINS ";";
    return built.find(";" + std::string(plugin) + ";") != std::string::npos;
}

// Each table entry must give one of three results. A property page is refused as an invalid
// argument, a class whose plug-in is not built is reported as not registered, and the rest yield a
// filter whose name, id and factory match the entry. The page case is tested first, so a page is
// expected to be refused that way whether or not its plug-in is built.
TEST(ClassTable, EveryClassIdCreatesItsElement) {
    // The filter servers built so far must be among them.
    for (const char* plugin : {"tvscapture", "humlet", "scrivlet"})
        EXPECT_TRUE(pluginBuilt(plugin)) << plugin;
    std::unique_ptr<Graph> graph;
    ASSERT_EQ(Graph::Create(&graph), S_OK);
    for (const ClassEntry& e : ClassTable()) {
        std::shared_ptr<Filter> f;
        HRESULT hr = graph->AddFilter(e.clsid, &f);
        if (e.kind == ClassKind::PropertyPage) {
            EXPECT_EQ(hr, E_INVALIDARG) << e.name;
        } else if (!pluginBuilt(e.plugin)) {
            EXPECT_EQ(hr, REGDB_E_CLASSNOTREG) << e.name;
        } else {
            ASSERT_EQ(hr, S_OK) << e.name;
            EXPECT_EQ(f->Name(), e.name);
            EXPECT_EQ(f->ClassId(), e.clsid);
            GstElementFactory* factory = gst_element_get_factory(f->Element());
            EXPECT_STREQ(GST_OBJECT_NAME(factory), e.factory);
        }
    }
    std::shared_ptr<Filter> f;
    // An id that is not in the table gets the same answer as a class whose plug-in is not built.
    EXPECT_EQ(graph->AddFilter(MakeGuid("00000000-1111-2222-3333-444444444444"), &f), REGDB_E_CLASSNOTREG);
}

TEST(ClassTable, InterfacesObtainedByIdWork) {
    std::unique_ptr<Graph> graph;
    ASSERT_EQ(Graph::Create(&graph), S_OK);
    auto add = [&](REFCLSID clsid) {
        std::shared_ptr<Filter> f;
        EXPECT_EQ(graph->AddFilter(clsid, &f), S_OK);
        // The returned pointer owns nothing. The local shared_ptr ends here, so the element lives
        // on through the graph, which must outlast its use.
        return G_OBJECT(f->Element());
    };

    InterfacePtr<ISampleGrabber> grabber;
    ASSERT_EQ(QueryInterface(add(CLSID_SampleGrabber), &grabber), S_OK);
    MediaType t;
    EXPECT_EQ(grabber->GetConnectedMediaType(&t), VFW_E_NOT_CONNECTED);
    // The second argument is checked even when the callback is null: 2 is refused, while the graph
    // tests pass 0.
    EXPECT_EQ(grabber->SetCallback(nullptr, 2), E_INVALIDARG);

    InterfacePtr<IFileSinkFilter> writer;
    ASSERT_EQ(QueryInterface(add(CLSID_StreamFileWriter), &writer), S_OK);
    std::string name;
    // Until a file name is set there is none to report, and the call fails instead of returning an
    // empty one.
    EXPECT_EQ(writer->GetCurFile(&name, nullptr), E_FAIL);
    EXPECT_EQ(writer->SetFileName("/tmp/x.mpg", nullptr), S_OK);
    EXPECT_EQ(writer->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(name, "/tmp/x.mpg");

    InterfacePtr<IAudioRateConfig> rate;
    ASSERT_EQ(QueryInterface(add(CLSID_AudioRateFilter), &rate), S_OK);
    // Starting from 1 shows that the 0 below was really written; 0 is the answer while no rate has
    // been set.
    uint32_t hz = 1;
    EXPECT_EQ(rate->GetSampleRate(&hz), S_OK);
    EXPECT_EQ(hz, 0u);
    EXPECT_EQ(rate->SetSampleRate(48000), S_OK);
    EXPECT_EQ(rate->GetSampleRate(&hz), S_OK);
    EXPECT_EQ(hz, 48000u);

    GObject* renderer = add(CLSID_VideoRendererDefault);
    InterfacePtr<IVideoWindow> window;
    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(QueryInterface(renderer, &window), S_OK);
    ASSERT_EQ(QueryInterface(renderer, &probe), S_OK);
    // The graph never runs here and the handle is only stored and compared, so it needs no window
    // behind it.
    auto owner = reinterpret_cast<platform::HWND>(0x1234);
    EXPECT_EQ(window->put_Owner(owner), S_OK);
    platform::HWND got = nullptr;
    EXPECT_EQ(window->get_Owner(&got), S_OK);
    EXPECT_EQ(got, owner);

    // An element without the interface, a null object, a null out pointer.
    InterfacePtr<IVideoWindow> none;
    EXPECT_EQ(QueryInterface(add(CLSID_SmartTee), &none), E_NOINTERFACE);
    EXPECT_FALSE(none);
    EXPECT_EQ(QueryInterface(nullptr, &none), E_POINTER);
    // The interface is named explicitly because a bare nullptr gives the template nothing to
    // deduce it from.
    EXPECT_EQ(QueryInterface<IVideoWindow>(renderer, nullptr), E_POINTER);
}

// The filters' own interfaces, on elements made by class id in a process that links no plug-in.
TEST(ClassTable, FilterInterfacesObtainedByIdWork) {
    std::unique_ptr<Graph> graph;
    ASSERT_EQ(Graph::Create(&graph), S_OK);
    auto add = [&](REFCLSID clsid) -> GObject* {
        std::shared_ptr<Filter> f;
        EXPECT_EQ(graph->AddFilter(clsid, &f), S_OK);
        // A filter that could not be made comes back as null, so the ASSERT_NE after each call
        // ends the test instead of a null filter being dereferenced.
        return f ? G_OBJECT(f->Element()) : nullptr;
    };

    GObject* humlet = add(CLSID_ChannelModeFilter);
    ASSERT_NE(humlet, nullptr);
    InterfacePtr<IChannelMode> channelMode;
    ASSERT_EQ(QueryInterface(humlet, &channelMode), S_OK);
    uint32_t value = 9;
    EXPECT_EQ(channelMode->GetChannels(&value), S_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(channelMode->SetMode(4), S_OK);
    // Mode 4 is accepted and 5 is not, and the refused call must leave the stored mode at 4.
    EXPECT_EQ(channelMode->SetMode(5), E_INVALIDARG);
    EXPECT_EQ(channelMode->GetMode(&value), S_OK);
    EXPECT_EQ(value, 4u);
    InterfacePtr<IPersistStream> persist;
    ASSERT_EQ(QueryInterface(humlet, &persist), S_OK);
    GUID clsid;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ChannelModeFilter);
    InterfacePtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(QueryInterface(humlet, &pages), S_OK);
    std::vector<GUID> ids;
    EXPECT_EQ(pages->GetPages(&ids), S_OK);
    EXPECT_EQ(ids, std::vector<GUID>{CLSID_ChannelModePropertyPage});

    GObject* scrivlet = add(CLSID_TelopInPlace);
    ASSERT_NE(scrivlet, nullptr);
    InterfacePtr<ITelopInPlace> telop;
    ASSERT_EQ(QueryInterface(scrivlet, &telop), S_OK);
    EXPECT_EQ(telop->Reserved1(), E_NOTIMPL);
    EXPECT_EQ(telop->SetTelopChannel(4), 0);
    // The answer to the same mode depends on the channel set before it: 9 while the channel is 4,
    // 0 once it is 25. The order of these four calls is therefore part of the test.
    EXPECT_EQ(telop->SetTelopMode(2), 9);
    EXPECT_EQ(telop->SetTelopChannel(25), 0);
    EXPECT_EQ(telop->SetTelopMode(2), 0);
    EXPECT_EQ(telop->GetTelopChannel(&value), S_OK);
    EXPECT_EQ(value, 25u);
    COLORREF colour = 0;
    EXPECT_EQ(telop->GetTitleColor(&colour), S_OK);
    EXPECT_EQ(colour, 0xFFFFFFu);
    EXPECT_EQ(telop->GetTelopColor(&colour), S_OK);
    // The overlay was made after kRegistry, so it read a store without a colour, and settings on
    // the machine cannot change this result.
    EXPECT_EQ(colour, 0x00FF00u) << "no stored colour: green";

    // Each filter answers only its own interfaces.
    InterfacePtr<ITelopInPlace> noTelop;
    EXPECT_EQ(QueryInterface(humlet, &noTelop), E_NOINTERFACE);
    InterfacePtr<IChannelMode> noMode;
    EXPECT_EQ(QueryInterface(scrivlet, &noMode), E_NOINTERFACE);
}

// Asking twice for one id must return the same type, since GObject allows a type name to be
// registered only once in a process. A different id must give a different type.
TEST(ClassTable, EachInterfaceIdHasOneTypeForTheProcess) {
    GType a = InterfaceType(IVideoWindow::IID);
    EXPECT_EQ(a, InterfaceType(IVideoWindow::IID));
    EXPECT_NE(a, InterfaceType(ISampleGrabber::IID));
    EXPECT_TRUE(G_TYPE_IS_INTERFACE(a));
}

}  // namespace
