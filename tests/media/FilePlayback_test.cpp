// A program stream made by the encoder's driver plays through the file source, the splitter, the
// decoders and the headless renderers: every picture is rendered, the tone is heard on both
// channels, and the graph completes once.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "GraphEvents.h"
#include "PlayerGraph.h"
#include "media/ProgramStreams.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

int count(Graph& g, int32_t code) {
    int n = 0;
    for (auto& e : g.EventHistory())
        n += e.code == code;
    return n;
}

TEST(FilePlayback, EveryPictureAndTheToneReachTheRenderers) {
    const std::string file = testsupport::ProgramStream(10);
    const int64_t pictures = std::stoll(testsupport::capture(
        "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
        file + "'"));
    testsupport::PlayerGraph p;
    ASSERT_EQ(p.Build(file), S_OK);
    auto sound = p.Sound();
    testsupport::TempDir temp;
    const std::string wav = temp.file("heard.wav");
    ASSERT_EQ(sound->DumpWav(wav), S_OK);
    ASSERT_EQ(p.graph->Run(), S_OK);
    // Halfway through, the tone is on both channels.
    std::this_thread::sleep_for(3s);
    for (int channel = 0; channel < 2; ++channel) {
        double hz = 0, db = 0;
        ASSERT_EQ(sound->GetDominantFrequency(channel, &hz), S_OK);
        EXPECT_NEAR(hz, 1000.0, 5.0) << "channel " << channel;
        ASSERT_EQ(sound->GetLevel(channel, &db), S_OK);
        EXPECT_NEAR(db, 20 * std::log10(8000.0 / 32768 / std::sqrt(2.0)), 1.0) << "the tone's level";
    }
    GraphEvent e;
    ASSERT_TRUE(p.graph->GetEvent(&e, 15s));
    EXPECT_EQ(e.code, EC_COMPLETE);
    EXPECT_EQ(p.Frames(), pictures) << "every picture the prober counts";
    int64_t frames = 0;
    sound->GetRenderedFrames(&frames);
    EXPECT_NEAR(static_cast<double>(frames), 9.96 * 48000, 48000 * 0.1);
    EXPECT_FALSE(p.graph->GetEvent(&e, 300ms));
    EXPECT_EQ(p.graph->Stop(), S_OK);
    EXPECT_EQ(count(*p.graph, EC_COMPLETE), 1);
    // What was heard, as an outside tool reads it.
    const std::string heard = testsupport::capture(
        "ffprobe -v error -show_entries stream=sample_rate,channels:format=duration "
        "-of default=nw=1 '" +
        wav + "'");
    EXPECT_NE(heard.find("sample_rate=48000"), std::string::npos) << heard;
    EXPECT_NE(heard.find("channels=2"), std::string::npos) << heard;
    const auto at = heard.find("duration=");
    ASSERT_NE(at, std::string::npos) << heard;
    EXPECT_NEAR(std::stod(heard.substr(at + 9)), 9.96, 0.1);
}

}  // namespace
