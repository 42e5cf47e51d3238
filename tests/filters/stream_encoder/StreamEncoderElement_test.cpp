// The element made by class id in a process that does not link the plug-in (a separate check
// reads this executable's dependencies): its interfaces reach the same settings store.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ClassTable.h"
#include "EncoderStore.h"
#include "Graph.h"
#include "IPersistPropertyBag.h"
#include "IPropertyPages.h"
#include "interfaces/IStreamEncoderConfig.h"

namespace {

using ferrolite::testing::EncoderStore;

// Records each Save by property name, so a test can compare the whole set at once; a name written
// twice keeps its last value. Read fails for every name, which makes the bag fit for saving only.
struct MapBag final : media::IPropertyBag {
    media::HRESULT Read(const char*, int32_t*) override { return media::E_FAIL; }
    media::HRESULT Write(const char* name, int32_t value) override {
        written[name] = value;
        return media::S_OK;
    }
    std::map<std::string, int32_t> written;
};

class StreamEncoderElement : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so add() never runs with a null graph_.
    void SetUp() override { ASSERT_EQ(media::Graph::Create(&graph_), media::S_OK); }
    // Each call adds another encoder to the same graph. The returned pointer is borrowed: f gives
    // up its share on return, so the tests rely on graph_ to keep the element alive.
    GObject* add() {
        std::shared_ptr<media::Filter> f;
        EXPECT_EQ(graph_->AddFilter(media::CLSID_StreamEncoder, &f), media::S_OK);
        return f ? G_OBJECT(f->Element()) : nullptr;
    }
    EncoderStore store_;  // before the element: the element reads the store when it is made
    // Members are destroyed in reverse order, so the graph goes before store_ and its temporary
    // registry.
    std::unique_ptr<media::Graph> graph_;
};

TEST_F(StreamEncoderElement, ConfigByInterfaceIdReadsAndWritesTheStore) {
    store_.Put("VideoBitRate", 6000);
    store_.Put("FrameRate", 20);
    media::InterfacePtr<media::IStreamEncoderConfig> config;
    ASSERT_EQ(media::QueryInterface(add(), &config), media::S_OK);

    uint32_t v = 0;
    EXPECT_EQ(config->GetDataRate(&v), media::S_OK);
    EXPECT_EQ(v, 6000u);
    EXPECT_EQ(config->GetFrameRate(&v), media::S_OK);
    EXPECT_EQ(v, 1u);  // 20 reads as the 15 fps index
    EXPECT_EQ(config->SetDataRate(7000), media::S_OK);
    EXPECT_EQ(config->SetMpegType(1), media::S_OK);
    // The argument is not stored as given: 2 is expected in the store as 10, while the data rate
    // and MPEG type above keep their numbers.
    EXPECT_EQ(config->SetFrameMaxRate(2), media::S_OK);
    EXPECT_EQ(store_.Held("VideoBitRate"), 7000u);
    EXPECT_EQ(store_.Held("MpegTypeFlg"), 1u);
    EXPECT_EQ(store_.Held("FrameMaxRate"), 10u);
    // One null output is enough for E_POINTER, even though the other is valid.
    EXPECT_EQ(config->GetAudioRate(&v, nullptr), media::E_POINTER);

    // A second element sees what the first wrote.
    media::InterfacePtr<media::IStreamEncoderConfig> other;
    // The first element is still in the graph and no save call was made, so the setters must have
    // written to the store straight away.
    ASSERT_EQ(media::QueryInterface(add(), &other), media::S_OK);
    EXPECT_EQ(other->GetDataRate(&v), media::S_OK);
    EXPECT_EQ(v, 7000u);
}

TEST_F(StreamEncoderElement, PagesAndPropertyBagByInterfaceId) {
    GObject* element = add();
    media::InterfacePtr<media::ISpecifyPropertyPages> pages;
    ASSERT_EQ(media::QueryInterface(element, &pages), media::S_OK);
    std::vector<media::GUID> ids;
    EXPECT_EQ(pages->GetPages(&ids), media::S_OK);
    // Fatal, because ids[0] is read next.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], media::CLSID_StreamEncoderPropertyPage);
    const media::ClassEntry* page = media::FindClass(ids[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->kind, media::ClassKind::PropertyPage);
    EXPECT_EQ(pages->GetPages(nullptr), media::E_POINTER);

    media::InterfacePtr<media::IPersistPropertyBag> bag;
    ASSERT_EQ(media::QueryInterface(element, &bag), media::S_OK);
    media::GUID clsid;
    EXPECT_EQ(bag->GetClassID(&clsid), media::S_OK);
    EXPECT_EQ(clsid, media::CLSID_StreamEncoder);
    MapBag written;
    EXPECT_EQ(bag->Save(&written, true, true), media::S_OK);
    // Nothing was put in the store, so 4000 is the rate without a stored setting. Comparing whole
    // maps also fails on any extra property.
    EXPECT_EQ(written.written, (std::map<std::string, int32_t>{{"BitRate", 4000}}));
    EXPECT_EQ(bag->Save(nullptr, true, true), media::E_POINTER);
    EXPECT_EQ(bag->InitNew(), media::S_OK);
}

}  // namespace
