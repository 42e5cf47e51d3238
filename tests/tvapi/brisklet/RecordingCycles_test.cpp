// Twenty record-and-stop cycles per layout and on the record-only graph: each stop ends within
// three seconds with a complete file, and the process keeps no thread of the recordings.

#include <thread>

#include "RecordingRig.h"
#include "ThreadCount.h"
#include "support/Files.h"
#include "support/Waits.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;

constexpr int kCycles = 20;

struct Cycle {
    const char* name;
    bool recordOnly;
    _CAPTURE_MODE layout;
};
const Cycle kCyclesOf[] = {
    {"layout0", false, CAPTURE_MODE_640X480},       {"layout1", false, CAPTURE_MODE_320X240},
    {"layout2", false, CAPTURE_MODE_720X480},       {"layout3", false, CAPTURE_MODE_720X240},
    {"layout4", false, CAPTURE_MODE_720X240_SMALL}, {"recordOnly", true, CAPTURE_MODE_720X240}};

void PrintTo(const Cycle& cycle, std::ostream* os) {
    *os << cycle.name;
}

class RecordingCycles : public RecordingTest, public testing::WithParamInterface<Cycle> {};

TEST_P(RecordingCycles, EachStopIsQuickAndLeavesNoThread) {
    const Cycle& c = GetParam();
    const std::string rec = file();
    if (c.recordOnly) {
        ASSERT_EQ(InitTVCaptureEx(&handle, rec.c_str(), 4000, 224000, 2, 0), TVAPI_OK);
    } else {
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), c.layout, 0), TVAPI_OK);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    }
    const int threads = testsupport::IdleThreadCount();
    for (int i = 0; i < kCycles; ++i) {
        SCOPED_TRACE(testing::Message() << "cycle " << i);
        if (c.recordOnly) {
            ASSERT_EQ(StartCaptureToHDDEx(&handle), TVAPI_OK);
        } else {
            ASSERT_EQ(StartCaptureToHDD(&handle, rec.c_str(), 4000, 224000, 2, 0, 0), TVAPI_OK);
        }
        // Stopped once the recording has begun to reach the disk (a loaded machine may take longer
        // than a fixed wait to start one).
        ASSERT_TRUE(testsupport::pollFor(
            [&] { return std::filesystem::exists(rec) && std::filesystem::file_size(rec) > 0; }, 10s));
        const auto stopAt = std::chrono::steady_clock::now();
        ASSERT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 3s);
        const std::vector<uint8_t> bytes = testsupport::readBytes(rec);
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB9}))
            << "the stop leaves a complete file";
    }
    if (!c.recordOnly) {
        ASSERT_EQ(StopPreview(&handle), TVAPI_OK);
        EXPECT_EQ(StartPreview(&handle), TVAPI_OK);
        ASSERT_EQ(StopPreview(&handle), TVAPI_OK);
    }
    EXPECT_LE(testsupport::SettledThreadCount(threads), threads);
}

INSTANTIATE_TEST_SUITE_P(Each, RecordingCycles, testing::ValuesIn(kCyclesOf),
                         [](const testing::TestParamInfo<Cycle>& info) { return info.param.name; });

}  // namespace
}  // namespace brisklettest
