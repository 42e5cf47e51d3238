// The channel scan over the simulated card with stations of a configuration file: the channels
// found with and without the offset on both bands (also with a slow tuner), progress messages,
// a full list, cancels, and what is put back afterwards. The process clock is fake and moves by
// itself at each sleep, so a scan's polls and waits take no real time.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "Files.h"
#include "ScriptedCrossbar.h"
#include "TempDir.h"
#include "TunerackRig.h"
#include "TvapiMessages.h"
#include "Waits.h"
#include "platform/FakeClock.h"
#include "platform/RecordingWindow.h"
#include "platform/ScopedEnv.h"

namespace {

using namespace tvapi;
using devices::SimulatedCard;
using testsupport::TunerackRig;
using List = std::vector<uint32_t>;

// Antenna 5 is 1.5 MHz above its channel's carrier (177250 kHz): beyond the tuner's pull-in.
constexpr const char* kStations = R"(station antenna 1 91250 mono 400
station antenna 4 171250 bilingual 600 900
station antenna 5 178750 mono 700
station antenna 13 471250 stereo 500 750
station antenna 62 765250 mono 800
station cable 13 109250 mono 450
station cable 22 165250 stereo 550 825
station cable 63 463250 mono 650
)";
const List kAntennaFound = {1, 4, 13, 62};
const List kCableFound = {13, 22, 63};
constexpr UINT kSentinel = 0x7FF0;
constexpr uint32_t kOffset = 58750;

class Scan : public testsupport::FreshCard {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ASSERT_TRUE(testsupport::writeFile(dir_.file("stations.conf"), kStations));
        env_.emplace("TVS_SIMCARD_CONFIG", dir_.file("stations.conf").c_str());
        FreshCard::SetUp();
        clock_.emplace();
        clock_->setAutoAdvance(true);
        ASSERT_TRUE(rig_.Load());
        ASSERT_EQ(input().SetInputMode(INPUT_SOURCE_ANTENNA), TVAPI_OK);
        ASSERT_EQ(input().SetChannel(4), TVAPI_OK);
    }
    void TearDown() override {
        env_.reset();
        FreshCard::TearDown();
    }
    CTVInput& input() { return rig_.input; }

    // Runs a scan with room for `capacity` channels; the channels found, or the list as it stands.
    uint32_t scan(_INPUT_SOURCE source, uint32_t offset, List* found, uint32_t capacity = 64) {
        List list(64, 0);
        uint32_t count = capacity;
        const uint32_t rc = input().AutoTuning(list.data(), &count, source, window_.hwnd(), offset);
        found->assign(list.begin(), list.begin() + (rc == TVAPI_OK ? count : capacity));
        return rc;
    }
    // The progress messages posted so far (read from this thread's queue).
    std::vector<WPARAM> progress() {
        platform::PostMessage(window_.hwnd(), kSentinel, 0, 0);
        EXPECT_TRUE(window_.waitFor(kSentinel));
        std::vector<WPARAM> out;
        for (auto& m : window_.messages(WM_AUTOTUNE_PROGRESS))
            out.push_back(m.wParam);
        window_.clear();
        return out;
    }
    void expectRestored(_INPUT_SOURCE source, uint32_t channel) {
        _INPUT_SOURCE back{};
        uint32_t tuned = 0;
        ASSERT_EQ(input().GetInputMode(&back), TVAPI_OK);
        ASSERT_EQ(input().GetChannel(&tuned), TVAPI_OK);
        EXPECT_EQ(back, source);
        EXPECT_EQ(tuned, channel);
    }

    testsupport::TempDir dir_;
    std::optional<platform::ScopedEnv> env_;
    std::optional<platform::FakeClock> clock_;
    platform::RecordingWindow window_;
    TunerackRig rig_;
};

TEST_F(Scan, FindsExactlyTheReceivableChannelsWithAndWithoutTheOffset) {
    struct Case {
        _INPUT_SOURCE input;
        uint32_t offset;
        int lockDelayMs;
        const List& found;
        uint32_t steps;
    };
    const Case cases[] = {
        {INPUT_SOURCE_ANTENNA, 0, 0, kAntennaFound, 62},
        {INPUT_SOURCE_ANTENNA, kOffset, 0, kAntennaFound, 62},
        {INPUT_SOURCE_CABLE, 0, 0, kCableFound, 51},
        {INPUT_SOURCE_CABLE, kOffset, 0, kCableFound, 51},
        {INPUT_SOURCE_ANTENNA, 0, 120, kAntennaFound, 62},
        {INPUT_SOURCE_ANTENNA, kOffset, 120, kAntennaFound, 62},
        {INPUT_SOURCE_CABLE, 0, 120, kCableFound, 51},
        {INPUT_SOURCE_CABLE, kOffset, 120, kCableFound, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "input " << c.input << " offset " << c.offset << " lock delay " << c.lockDelayMs);
        SimulatedCard::Instance()->SetLockDelay(std::chrono::milliseconds(c.lockDelayMs));
        List found;
        ASSERT_EQ(scan(c.input, c.offset, &found), TVAPI_OK);
        EXPECT_EQ(found, c.found);
        const auto posted = progress();
        ASSERT_EQ(posted.size(), c.steps);
        for (uint32_t step = 1; step <= c.steps; ++step)
            EXPECT_EQ(posted[step - 1], 100 * step / c.steps);
        EXPECT_EQ(posted.back(), 100u);
        expectRestored(INPUT_SOURCE_ANTENNA, 4);
        EXPECT_EQ(SimulatedCard::Instance()->TunedCarrierKHz(),
                  c.input == INPUT_SOURCE_ANTENNA ? 171250u : 109250u);
    }
}

TEST_F(Scan, AFullListStopsTheScanAndPutsTheInputAndChannelBack) {
    ASSERT_EQ(input().SetInputMode(INPUT_SOURCE_COMPOSITE), TVAPI_OK);
    List found;
    EXPECT_EQ(scan(INPUT_SOURCE_ANTENNA, kOffset, &found, 0), TVAPI_LIST_FULL);
    EXPECT_EQ(progress().size(), 1u);  // channel 1 is found first
    expectRestored(INPUT_SOURCE_COMPOSITE, 4);
    EXPECT_EQ(scan(INPUT_SOURCE_ANTENNA, 0, &found, 2), TVAPI_LIST_FULL);
    EXPECT_EQ(found, (List{1, 4}));
    EXPECT_EQ(progress().size(), 13u);  // up to channel 13, the third found
    expectRestored(INPUT_SOURCE_COMPOSITE, 4);
}

TEST_F(Scan, ACancelMadeBetweenScansStopsTheNextBeforeItsFirstChannel) {
    ASSERT_EQ(input().SetInputMode(INPUT_SOURCE_SVIDEO), TVAPI_OK);
    input().CancelAutoTuning();
    List found;
    EXPECT_EQ(scan(INPUT_SOURCE_CABLE, 0, &found), TVAPI_ERR_CANCELLED);
    EXPECT_TRUE(progress().empty());
    // Nothing is put back: the scan's input stays.
    _INPUT_SOURCE back{};
    ASSERT_EQ(input().GetInputMode(&back), TVAPI_OK);
    EXPECT_EQ(back, INPUT_SOURCE_CABLE);
    // The cancel was used up.
    EXPECT_EQ(scan(INPUT_SOURCE_CABLE, 0, &found), TVAPI_OK);
    EXPECT_EQ(found, kCableFound);
    EXPECT_EQ(progress().size(), 51u);
}

TEST_F(Scan, ACancelDuringAScanLeavesTheTunerOnTheLastChannelTried) {
    auto card = SimulatedCard::Instance();
    std::thread canceller([&] {
        testsupport::pollFor([&] { return card->Channel() >= 10; });
        input().CancelAutoTuning();
    });
    // Real time here: the scan must still run when the cancel comes.
    clock_.reset();
    List found;
    const uint32_t rc = scan(INPUT_SOURCE_ANTENNA, 0, &found);
    canceller.join();
    EXPECT_EQ(rc, TVAPI_ERR_CANCELLED);
    uint32_t channel = 0;
    ASSERT_EQ(input().GetChannel(&channel), TVAPI_OK);
    EXPECT_GE(channel, 10u);
    EXPECT_LT(channel, 62u);
    const auto posted = progress();
    EXPECT_EQ(posted.size(), channel);  // one message for each channel tried
}

TEST_F(Scan, OnlyWhatCouldBeReadIsPutBack) {
    using namespace devices;
    // The scripted crossbar starts with its video output routed to nothing: the input is unknown.
    auto& crossbar = testsupport::ScriptedCrossbar::Install(
        {PhysConn_Video_Composite, PhysConn_Video_Tuner, PhysConn_Video_SVideo, PhysConn_Audio_Tuner,
         PhysConn_Audio_Line},
        {PhysConn_Video_VideoDecoder, PhysConn_Audio_AudioDecoder});
    TunerackRig rig;
    ASSERT_TRUE(rig.Load(kSimulatedCardName, kSimulatedSoundCardName, testsupport::kScriptedCrossbar));
    _INPUT_SOURCE unknown{};
    ASSERT_EQ(rig.input.GetInputMode(&unknown), TVAPI_ERR_GET);
    crossbar.ClearRoutes();
    List list(64);
    uint32_t count = 64;
    ASSERT_EQ(rig.input.AutoTuning(list.data(), &count, INPUT_SOURCE_CABLE, nullptr, 0), TVAPI_OK);
    EXPECT_EQ(count, kCableFound.size());
    // The scan's own routes only; the channel read before is tuned again.
    EXPECT_EQ(crossbar.Routes(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 3}}));
    EXPECT_EQ(SimulatedCard::Instance()->Channel(), 4);
}

TEST_F(Scan, BadArgumentsAreRefusedBeforeAnythingIsTuned) {
    List list(64);
    uint32_t count = 64;
    for (int32_t bad : {1, 2, 4, -1})
        EXPECT_EQ(input().AutoTuning(list.data(), &count, _INPUT_SOURCE(bad), nullptr, 0),
                  TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(input().AutoTuning(list.data(), nullptr, INPUT_SOURCE_ANTENNA, nullptr, 0),
              TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(input().AutoTuning(nullptr, &count, INPUT_SOURCE_ANTENNA, nullptr, 0), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(count, 64u);
    expectRestored(INPUT_SOURCE_ANTENNA, 4);
    EXPECT_TRUE(progress().empty());
}

}  // namespace
