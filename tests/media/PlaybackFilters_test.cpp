// The players' filters one by one: the splitter's outputs exist before data flows and a source
// connects to it only once its file holds both streams; the sources refuse a file they cannot read;
// the time-shift source ends at the end of its file only when the writer has finished; a seek on a
// growing file lands on the key picture at or before the target.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "GraphEvents.h"
#include "GraphFixture.h"
#include "ITimeShiftSource.h"
#include "PatternFrames.h"
#include "PlayerGraph.h"
#include "media/ProgramStreams.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using testsupport::GraphTest;

HRESULT load(Filter& source, const std::string& file) {
    InterfacePtr<IFileSourceFilter> l;
    HRESULT hr = QueryInterface(G_OBJECT(source.Element()), &l);
    return FAILED(hr) ? hr : l->Load(file.c_str(), nullptr);
}

TEST_F(GraphTest, TheSplittersOutputsExistBeforeDataFlows) {
    auto splitter = add(CLSID_MPEG2Splitter);
    std::vector<PinInfo> pins;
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
    EXPECT_EQ(graph->Connect(*splitter, PinSpec::ByType(MEDIATYPE_Video), *decoder, PinSpec::Any()), S_OK);
    auto audio = add(CLSID_AudioStreamFilter);
    EXPECT_EQ(graph->Connect(*splitter, PinSpec::ByType(MEDIATYPE_Video), *audio, PinSpec::Any()),
              VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(graph->Connect(*splitter, PinSpec::ByType(MEDIATYPE_Audio), *audio, PinSpec::Any()), S_OK);
}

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
        const std::string file = temp.file(std::to_string(n++) + ".mpg");
        ASSERT_TRUE(testsupport::writeFile(file, c.bytes));
        auto source = add(CLSID_TimeShiftSource);
        auto splitter = add(CLSID_MPEG2Splitter);
        ASSERT_EQ(load(*source, file), S_OK) << c.what;
        const HRESULT hr = graph->Connect(*source, PinSpec::Any(), *splitter, PinSpec::Any());
        EXPECT_EQ(SUCCEEDED(hr), c.connects) << c.what << ": 0x" << std::hex << hr;
        if (!c.connects) {
            // The recorder goes on writing: the retried connection succeeds.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(full.data()), 900000);
            out.close();
            EXPECT_EQ(graph->Connect(*source, PinSpec::Any(), *splitter, PinSpec::Any()), S_OK) << c.what;
        }
        graph->RemoveFilter(source);
        graph->RemoveFilter(splitter);
    }
}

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
        EXPECT_EQ(l->GetCurFile(&name, nullptr), E_FAIL) << "no file loaded";
        graph->RemoveFilter(source);
    }
}

// Goes on writing a recording into `file` from byte `from`, all of it in `seconds`, in 50 ms steps.
class PacedCopy {
  public:
    PacedCopy(const std::vector<uint8_t>& bytes, const std::string& file, size_t from, double seconds,
              bool endCode)
        : thread_([=, this] {
              std::ofstream out(file, std::ios::binary | std::ios::app);
              const size_t end =
                  endCode ? bytes.size() : bytes.size() - 4;  // the end code is the last 4 bytes
              const size_t step = static_cast<size_t>(bytes.size() / seconds / 20);
              for (size_t at = from; at < end && !stop_; at += step) {
                  out.write(reinterpret_cast<const char*>(bytes.data() + at),
                            static_cast<std::streamsize>(std::min(step, end - at)));
                  out.flush();
                  std::this_thread::sleep_for(50ms);
              }
              done_ = true;
          }) {}
    ~PacedCopy() {
        stop_ = true;
        thread_.join();
    }
    bool done() const { return done_; }

  private:
    std::atomic<bool> stop_{false}, done_{false};
    std::thread thread_;
};

TEST(GrowingFile, SeeksLandOnTheKeyPictureAndTheEndWaitsForTheWriter) {
    testsupport::TempDir temp;
    const std::string file = temp.file("growing.mpg");
    const auto bytes = testsupport::readBytes(testsupport::ProgramStream(10));
    ASSERT_TRUE(testsupport::writeFile(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000000)));
    const testsupport::PatternFrames pattern(310);
    testsupport::PlayerGraph p;
    PacedCopy writer(bytes, file, 1000000, 6.0, false);  // ahead of playback: the seeks find written groups
    ASSERT_EQ(p.Build(file, CLSID_TimeShiftSource), S_OK);
    InterfacePtr<ITimeShiftSource> ts;
    ASSERT_EQ(QueryInterface(G_OBJECT(p.source->Element()), &ts), S_OK);
    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(QueryInterface(G_OBJECT(p.videoRenderer->Element()), &probe), S_OK);
    testsupport::FrameWatcher watcher(probe.get(), pattern);
    ASSERT_EQ(p.graph->Run(), S_OK);
    std::this_thread::sleep_for(2500ms);
    for (int64_t target : {4300, 1200, 3100}) {
        SCOPED_TRACE(target);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(ts->Seek(target, 0, 0), S_OK);
        std::this_thread::sleep_for(500ms);
        const auto first = watcher.FirstJumpAfter(start);
        const int key = static_cast<int>(target * 30 / 1001) / 15 * 15;  // groups of 15 pictures
        EXPECT_EQ(first.picture, key) << "the first picture after the seek";
        EXPECT_LT(first.at - start, 100ms);
    }
    // At the end of what was written the graph waits; it ends once told the writer has finished.
    while (!writer.done())
        std::this_thread::sleep_for(50ms);
    GraphEvent e;
    EXPECT_FALSE(p.graph->GetEvent(&e, 9s)) << "no end while the writer may go on";
    ASSERT_EQ(ts->SetRecordingFinished(), S_OK);
    ASSERT_TRUE(p.graph->GetEvent(&e, 2s));
    EXPECT_EQ(e.code, EC_COMPLETE);
    EXPECT_EQ(p.graph->Stop(), S_OK);
}

}  // namespace
