// The players' filters one by one: the splitter's outputs exist before data flows and a source
// connects to it only once its file holds both streams; the sources refuse a file they cannot read.

#include <gtest/gtest.h>

#include <fstream>

#include "GraphFixture.h"
#include "IFileSourceFilter.h"
#include "media/ProgramStreams.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using testsupport::GraphTest;

// Tests the playback filters singly or in pairs, before any graph runs. The load helper asks a
// filter's element for IFileSourceFilter and passes on the first failure, so a test sees either
// the query's result or that of Load. The tests then look at pins, connection results and error
// codes, with filters added to the fixture's graph.
HRESULT load(Filter& source, const std::string& file) {
    InterfacePtr<IFileSourceFilter> l;
    HRESULT hr = QueryInterface(G_OBJECT(source.Element()), &l);
    return FAILED(hr) ? hr : l->Load(file.c_str(), nullptr);
}

TEST_F(GraphTest, TheSplittersOutputsExistBeforeDataFlows) {
    auto splitter = add(CLSID_MPEG2Splitter);
    std::vector<PinInfo> pins;
    // Nothing is connected and no file is loaded yet, so these pins and their types come from the
    // splitter alone.
    ASSERT_EQ(graph->EnumPins(*splitter, &pins), S_OK);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[0].name, "Input");
    EXPECT_EQ(pins[0].direction, PINDIR_INPUT);
    struct Want {
        const char* name;
        GUID major;
    } outputs[] = {{"Video", MEDIATYPE_Video}, {"Audio", MEDIATYPE_Audio}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pins[i + 1].name, outputs[i].name);
        EXPECT_EQ(pins[i + 1].direction, PINDIR_OUTPUT);
        ASSERT_FALSE(pins[i + 1].types.empty()) << outputs[i].name;
        EXPECT_EQ(pins[i + 1].types[0].majortype, outputs[i].major) << outputs[i].name;
    }
    auto decoder = add(CLSID_Mpeg2VideoDecoder);
    EXPECT_EQ(graph->Connect(*splitter, PinChoice::ByType(MEDIATYPE_Video), *decoder, PinChoice::Any()), S_OK);
    auto audio = add(CLSID_AudioStreamFilter);
    // The video output is already taken by the decoder, so asking for it again must report that
    // instead of falling back to the free audio output. The audio filter stays unconnected, which
    // the next step relies on.
    EXPECT_EQ(graph->Connect(*splitter, PinChoice::ByType(MEDIATYPE_Video), *audio, PinChoice::Any()),
              VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(graph->Connect(*splitter, PinChoice::ByType(MEDIATYPE_Audio), *audio, PinChoice::Any()), S_OK);
}

// A source that is loaded too early must fail to connect without being spoiled: the same two
// filters are connected again once the file has grown.
TEST_F(GraphTest, ASourceConnectsToTheSplitterOnceItsFileHoldsBothStreams) {
    testsupport::TempDir temp;
    const auto full = testsupport::readBytes(testsupport::ProgramStream(10));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool connects;
    } cases[] = {
        {"nothing yet", {}, false},
        {"the first pack", std::vector<uint8_t>(full.begin(), full.begin() + 3000), false},
        {"video only", testsupport::readBytes(testsupport::ProgramStream(2, "--type 2", "video")), false},
        {"both streams", std::vector<uint8_t>(full.begin(), full.begin() + 600000), true}};
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case its own file, so no case sees bytes written for another.
        const std::string file = temp.file(std::to_string(n++) + ".mpg");
        ASSERT_TRUE(testsupport::writeFile(file, c.bytes));
        auto source = add(CLSID_TimeShiftSource);
        auto splitter = add(CLSID_MPEG2Splitter);
        // Load succeeds even for the empty file; a lack of streams shows up at Connect.
        ASSERT_EQ(load(*source, file), S_OK) << c.what;
        const HRESULT hr = graph->Connect(*source, PinChoice::Any(), *splitter, PinChoice::Any());
        EXPECT_EQ(SUCCEEDED(hr), c.connects) << c.what << ": 0x" << std::hex << hr;
        if (!c.connects) {
            // The recorder goes on writing: the retried connection succeeds.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            // The file is rewritten under the path that the source already loaded, with no second
            // Load, so the source has to look at the contents again when it connects.
            out.write(reinterpret_cast<const char*>(full.data()), 900000);
            // Closing flushes the stream's buffer; without it Connect could meet a shorter file.
            out.close();
            EXPECT_EQ(graph->Connect(*source, PinChoice::Any(), *splitter, PinChoice::Any()), S_OK) << c.what;
        }
        graph->RemoveFilter(source);
        graph->RemoveFilter(splitter);
    }
}

// Both source classes must tell the failures apart: a missing path, a folder and an empty name
// each have their own result.
TEST_F(GraphTest, TheSourcesRefuseAFileTheyCannotRead) {
    testsupport::TempDir temp;
    for (const GUID& clsid : {CLSID_AsyncReader, CLSID_TimeShiftSource}) {
        auto source = add(clsid);
        EXPECT_EQ(load(*source, temp.file("missing.mpg")), HRESULT_PATH_NOT_FOUND);
        EXPECT_EQ(load(*source, temp.path()), E_FAIL) << "a folder";
        EXPECT_EQ(load(*source, ""), E_POINTER);
        std::string name;
        InterfacePtr<IFileSourceFilter> l;
        ASSERT_EQ(QueryInterface(G_OBJECT(source->Element()), &l), S_OK);
        // Asked after three failed loads, so a refused name must not remain as the current file.
        EXPECT_EQ(l->GetCurFile(&name, nullptr), E_FAIL) << "no file loaded";
        graph->RemoveFilter(source);
    }
}

}  // namespace
