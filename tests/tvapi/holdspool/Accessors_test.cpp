// The card accessors during a recording: a new channel or input reaches the encoder's pictures
// within three frames, the handle keeps the input, the table's carriers are written with the
// intermediate frequency; and init, start, stop and close cycles leave no thread behind.

#include <functional>
#include <thread>

#include "RecordRig.h"
#include "ThreadCount.h"
#include "support/Waits.h"

namespace holdspooltest {
namespace {

using namespace std::chrono_literals;

using TimeShiftAccessors = RecordTest;

// The pictures after `from` before the first one whose band matches: at most this many may be old.
size_t picturesBefore(const std::vector<EncoderBandWatch::Frame>& frames, size_t from,
                      const std::function<bool(const devices::BandWord&)>& matches) {
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i].banded && matches(frames[i].band)) return i - from;
    return frames.size();
}

TEST_F(TimeShiftAccessors, AChannelOrInputChangeReachesTheRecordingWithinThreeFrames) {
    ASSERT_EQ(init(), TVAPI_OK);
    EncoderBandWatch watch(record().m_MPEG2Enc.pEncoder);
    ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
    ASSERT_TRUE(testsupport::pollFor([&] { return watch.Count() >= 10; }));
    auto frames = watch.Frames();
    EXPECT_TRUE(frames.back().banded);
    EXPECT_EQ(frames.back().band.channel, 4);

    size_t from = watch.Count();
    ASSERT_EQ(SetChannel_T(&handle, 6), TVAPI_OK);
    ASSERT_TRUE(testsupport::pollFor([&] { return watch.Count() >= from + 10; }));
    frames = watch.Frames();
    EXPECT_LE(picturesBefore(frames, from, [](auto& b) { return b.input == 0 && b.channel == 6; }), 3u);
    uint32_t channel = 0;
    ASSERT_EQ(GetChannel_T(&handle, &channel), TVAPI_OK);
    EXPECT_EQ(channel, 6u);

    from = watch.Count();
    ASSERT_EQ(SetInputMode_T(&handle, INPUT_SOURCE_COMPOSITE), TVAPI_OK);
    EXPECT_EQ(handle.nInputMode, INPUT_SOURCE_COMPOSITE);
    ASSERT_TRUE(testsupport::pollFor([&] { return watch.Count() >= from + 10; }));
    frames = watch.Frames();
    EXPECT_LE(picturesBefore(frames, from, [](auto& b) { return b.input == 1; }), 3u);
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    ASSERT_EQ(GetInputMode_T(&handle, &input), TVAPI_OK);
    EXPECT_EQ(input, INPUT_SOURCE_COMPOSITE);
    ASSERT_EQ(StopTimeShiftRecord(&handle), TVAPI_OK);
}

TEST_F(TimeShiftAccessors, SetChannelWritesTheTablesCarrierElseTunesByNumber) {
    ASSERT_EQ(init(), TVAPI_OK);
    auto card = devices::SimulatedCard::Instance();
    card->ClearI2CLog();
    ASSERT_EQ(SetChannel_T(&handle, 5), TVAPI_OK);
    EXPECT_EQ(card->Channel(), 5);
    EXPECT_TRUE(card->I2CLog().empty()) << "no table entry: by number";

    handle.anRFFrequency[3] = 171250;
    handle.nIMFrequency = 58750;
    ASSERT_EQ(SetChannel_T(&handle, 4), TVAPI_OK);
    auto log = card->I2CLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].divider, (171250u + 58750u) * 16 / 1000);

    // The cable table on the cable input; the antenna table is not used there.
    ASSERT_EQ(SetInputMode_T(&handle, INPUT_SOURCE_CABLE), TVAPI_OK);
    EXPECT_EQ(handle.nInputMode, INPUT_SOURCE_CABLE);
    card->ClearI2CLog();
    ASSERT_EQ(SetChannel_T(&handle, 4), TVAPI_OK);
    EXPECT_TRUE(card->I2CLog().empty());
    handle.anCableFrequency[3] = 171250;
    ASSERT_EQ(SetChannel_T(&handle, 4), TVAPI_OK);
    EXPECT_EQ(card->I2CLog().size(), 1u);
}

TEST_F(TimeShiftAccessors, InitStartStopCloseCyclesLeaveNoThreadBehind) {
    // GStreamer's lasting threads start with the first graph.
    ASSERT_EQ(init(), TVAPI_OK);
    ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
    ASSERT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK);
    const int start = testsupport::IdleThreadCount();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(init(), TVAPI_OK) << "cycle " << i;
        ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
        if (i % 5 == 0) std::this_thread::sleep_for(200ms);
        ASSERT_EQ(StopTimeShiftRecord(&handle), TVAPI_OK);
        ASSERT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK);
    }
    EXPECT_LE(testsupport::SettledThreadCount(start), start) << "threads left behind";
}

}  // namespace
}  // namespace holdspooltest
