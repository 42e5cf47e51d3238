// The preview's sound on a graph playing a stereo tone through the channel-mode filter into the
// measuring null sound output: volume and balance change what is heard, out-of-range values are
// refused before the graph is touched, and the voice modes pick the sides of the sound.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "CPreview.h"
#include "CPreviewStubs.h"
#include "ClassTable.h"
#include "IAudioRendererProbe.h"

namespace {

using namespace tvapi;
using namespace std::chrono_literals;
using tunerack::CPreview;

constexpr double kLeftHz = 1000, kRightHz = 2000;

class CPreviewAudio : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
        auto tone = testsupport::AddStereoTone(*graph, kLeftHz, kRightHz);
        ASSERT_EQ(graph->AddFilter(media::CLSID_ChannelModeFilter, &preview.pChannelModeFilter), media::S_OK);
        ASSERT_EQ(graph->AddFilter(media::CLSID_AudioRender, &preview.pAudioRenderer), media::S_OK);
        const auto any = media::PinChoice::Any();
        ASSERT_EQ(graph->Connect(*tone, any, *preview.pChannelModeFilter, any), media::S_OK);
        ASSERT_EQ(graph->Connect(*preview.pChannelModeFilter, any, *preview.pAudioRenderer, any),
                  media::S_OK);
        ASSERT_EQ(media::QueryInterface(G_OBJECT(preview.pAudioRenderer->Element()), &probe), media::S_OK);
    }
    void TearDown() override {
        if (graph) {
            EXPECT_EQ(graph->Stop(), media::S_OK);
        }
    }
    // What is heard once a change has gone through the meter's quarter-second window.
    void settle() { std::this_thread::sleep_for(600ms); }
    double level(int channel) {
        double db = 0;
        EXPECT_EQ(probe->GetLevel(channel, &db), media::S_OK);
        return db;
    }
    double frequency(int channel) {
        double hz = 0;
        EXPECT_EQ(probe->GetDominantFrequency(channel, &hz), media::S_OK);
        return hz;
    }

    std::unique_ptr<media::Graph> graph;
    CPreview preview;
    media::InterfacePtr<media::IAudioRendererProbe> probe;
};

TEST_F(CPreviewAudio, VolumeAndBalanceChangeWhatIsHeardAndRangesAreChecked) {
    ASSERT_EQ(preview.InitAudio(graph.get()), TVAPI_OK);
    EXPECT_EQ(preview.InitAudio(graph.get()), TVAPI_ERR_INVALID_STATE);
    ASSERT_EQ(graph->Run(), media::S_OK);
    settle();
    const double full[2] = {level(0), level(1)};
    EXPECT_NEAR(full[0], -9.0, 1.0) << "a sine of half full scale";

    ASSERT_EQ(preview.SetAudioVolume(-2000), TVAPI_OK);
    settle();
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(level(c), full[c] - 20.0, 0.5) << "channel " << c;

    // Out of range: refused before the graph is touched, what is heard stays.
    EXPECT_EQ(preview.SetAudioVolume(1), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(preview.SetAudioVolume(-10001), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(preview.SetAudioBalance(10001), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(preview.SetAudioBalance(-10001), TVAPI_ERR_INVALID_PARAM);
    int32_t volume = 1, balance = 1;
    EXPECT_EQ(preview.GetAudioVolume(&volume), TVAPI_OK);
    EXPECT_EQ(preview.GetAudioBalance(&balance), TVAPI_OK);
    EXPECT_EQ(volume, -2000);
    EXPECT_EQ(balance, 0);
    settle();
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(level(c), full[c] - 20.0, 0.5) << "channel " << c;

    ASSERT_EQ(preview.SetAudioVolume(0), TVAPI_OK);
    ASSERT_EQ(preview.SetAudioBalance(10000), TVAPI_OK);
    settle();
    EXPECT_LT(level(0), -90.0) << "the left side is silent";
    EXPECT_NEAR(level(1), full[1], 0.5);
    EXPECT_EQ(preview.GetAudioBalance(&balance), TVAPI_OK);
    EXPECT_EQ(balance, 10000);

    EXPECT_EQ(preview.CloseAudio(), TVAPI_OK);
    EXPECT_EQ(preview.CloseAudio(), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(preview.SetAudioVolume(0), TVAPI_ERR_UNAVAILABLE);
}

TEST_F(CPreviewAudio, VoiceModesPickTheSidesOfTheSound) {
    ASSERT_EQ(graph->Run(), media::S_OK);
    struct Case {
        _VOICE_MODE set;
        double left, right;    // the frequencies heard
        _VOICE_MODE reported;  // by GetVoiceMode2 afterwards
    } cases[] = {
        {VOICE_MODE_MAIN, kLeftHz, kLeftHz, VOICE_MODE_MAIN},
        {VOICE_MODE_SUB, kRightHz, kRightHz, VOICE_MODE_SUB},
        {VOICE_MODE_STEREO, kLeftHz, kRightHz, VOICE_MODE_MAIN_SUB},
        {VOICE_MODE_MONO, kLeftHz, kLeftHz, VOICE_MODE_MAIN},
        {VOICE_MODE_MAIN_SUB, kLeftHz, kRightHz, VOICE_MODE_MAIN_SUB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice mode " << c.set);
        ASSERT_EQ(preview.SetVoiceMode2(c.set), TVAPI_OK);
        settle();
        EXPECT_NEAR(frequency(0), c.left, 20);
        EXPECT_NEAR(frequency(1), c.right, 20);
        _VOICE_MODE got{};
        EXPECT_EQ(preview.GetVoiceMode2(&got), TVAPI_OK);
        EXPECT_EQ(got, c.reported);
    }
    // Another value goes to the filter unchanged, which refuses it and keeps its mode.
    EXPECT_EQ(preview.SetVoiceMode2(static_cast<_VOICE_MODE>(32)), TVAPI_ERR_SET);
    _VOICE_MODE got{};
    EXPECT_EQ(preview.GetVoiceMode2(&got), TVAPI_OK);
    EXPECT_EQ(got, VOICE_MODE_MAIN_SUB);
}

// Without basic audio or the channel-mode filter 16; a channel-mode filter without the interface,
// or one that refuses, 49 and 48.
TEST(CPreviewAudioCodes, MissingAndRefusingInterfaces) {
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    CPreview none;
    int32_t v = 0;
    _VOICE_MODE mode{};
    EXPECT_EQ(none.InitAudio(nullptr), TVAPI_ERR_NO_GRAPH);
    EXPECT_EQ(none.InitAudio(graph.get()), TVAPI_ERR_INVALID_HANDLE) << "no audio renderer";
    for (const auto& call : std::initializer_list<std::function<uint32_t()>>{
             [&] { return none.CloseAudio(); }, [&] { return none.GetAudioVolume(&v); },
             [&] { return none.SetAudioVolume(0); }, [&] { return none.GetAudioBalance(&v); },
             [&] { return none.SetAudioBalance(0); }, [&] { return none.GetVoiceMode2(&mode); },
             [&] { return none.SetVoiceMode2(VOICE_MODE_MAIN); }})
        EXPECT_EQ(call(), TVAPI_ERR_UNAVAILABLE);

    CPreview plain;
    plain.pChannelModeFilter = testsupport::AddPlainFilter(*graph, "Plain");
    EXPECT_EQ(plain.GetVoiceMode2(&mode), TVAPI_ERR_GET);
    EXPECT_EQ(plain.SetVoiceMode2(VOICE_MODE_MAIN), TVAPI_ERR_SET);

    CPreview refusing;
    refusing.pChannelModeFilter = testsupport::AddRefusingFilter(*graph, "Refusing");
    EXPECT_EQ(refusing.GetVoiceMode2(&mode), TVAPI_ERR_GET);
    EXPECT_EQ(refusing.SetVoiceMode2(VOICE_MODE_SUB), TVAPI_ERR_SET);
    // Basic audio that refuses: a refused volume is a get failure, a refused balance a set failure.
    ASSERT_EQ(refusing.InitAudio(graph.get()), TVAPI_OK);
    EXPECT_EQ(refusing.GetAudioVolume(&v), TVAPI_ERR_GET);
    EXPECT_EQ(refusing.GetAudioBalance(&v), TVAPI_ERR_GET);
    EXPECT_EQ(refusing.SetAudioVolume(-100), TVAPI_ERR_GET);
    EXPECT_EQ(refusing.SetAudioBalance(100), TVAPI_ERR_SET);

    // A channel-mode filter that does not run yet answers its mode.
    CPreview idle;
    ASSERT_EQ(graph->AddFilter(media::CLSID_ChannelModeFilter, &idle.pChannelModeFilter), media::S_OK);
    EXPECT_EQ(idle.GetVoiceMode2(nullptr), TVAPI_ERR_GET);
    EXPECT_EQ(idle.SetVoiceMode2(VOICE_MODE_SUB), TVAPI_OK);
    EXPECT_EQ(idle.GetVoiceMode2(&mode), TVAPI_OK);
    EXPECT_EQ(mode, VOICE_MODE_SUB);
}

}  // namespace
