// The graph's sound through its basic audio: volume in hundredths of a dB lowers what is heard by
// as much, balance attenuates one side, a get returns what was set; the renderer is a sound device
// chosen by name, on ALSA when the host names a device, else on the measuring null output.

#include <gtest/gtest.h>

#include <thread>

#include "AudioRenderers.h"
#include "IBasicAudio.h"
#include "PlayerGraph.h"
#include "media/ProgramStreams.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

// Plays a program stream and compares the level measured at the renderer before and after each
// change, so the expected figures are relative to the loudness of the stream itself. The first
// test takes both channels at full volume as its reference, then changes volume and balance in
// turn, waiting after each change before it measures. Its steps build on each other, since a
// setting stays until it is replaced. The second test plays nothing: it makes a renderer alone for
// each device name and looks through the elements inside it.
double level(IAudioRendererProbe* p, int channel) {
    double db = 0;
    EXPECT_EQ(p->GetLevel(channel, &db), S_OK);
    return db;
}

TEST(BasicAudio, VolumeAndBalanceChangeWhatIsHeard) {
    // This has to come before AddDevice, which finds the device by "test sound", a part of this
    // name in another case.
    RegisterAudioRenderer("Test Sound Card");
    testsupport::PlayerGraph p;
    ASSERT_EQ(Graph::Create(&p.graph), S_OK);
    ASSERT_EQ(p.graph->AddDevice(DeviceCategory::AudioRenderer, "test sound", &p.audioRenderer), S_OK);
    // Only the first entry spells out std::pair; the braced ones after it take their type from it.
    for (auto [clsid, filter] : {std::pair{CLSID_AsyncReader, &p.source},
                                 {CLSID_MPEG2Splitter, &p.splitter},
                                 {CLSID_Mpeg2VideoDecoder, &p.videoDecoder},
                                 {CLSID_VideoRendererDefault, &p.videoRenderer},
                                 {CLSID_AudioStreamFilter, &p.streamFilter},
                                 {CLSID_CMpegAudioCodec, &p.audioDecoder}})
        ASSERT_EQ(p.graph->AddFilter(clsid, filter), S_OK);
    InterfacePtr<IFileSourceFilter> load;
    ASSERT_EQ(QueryInterface(G_OBJECT(p.source->Element()), &load), S_OK);
    ASSERT_EQ(load->Load(testsupport::ProgramStream(10).c_str(), nullptr), S_OK);
    ASSERT_EQ(p.Connect(), S_OK);

    InterfacePtr<IBasicAudio> audio;
    ASSERT_EQ(p.graph->QueryInterface(&audio), S_OK) << "the graph answers for its audio renderer";
    // Volume ends at 0, which is unattenuated, and balance at 10000, so both values are one step
    // past the range.
    EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(audio->put_Balance(10001), E_INVALIDARG);
    ASSERT_EQ(p.graph->Run(), S_OK);
    auto sound = p.Sound();
    std::this_thread::sleep_for(1500ms);
    const double full[2] = {level(sound.get(), 0), level(sound.get(), 1)};

    // -2000 hundredths are 20 dB down: a channel that measured -15.0 must now lie between -35.5
    // and -34.5.
    ASSERT_EQ(audio->put_Volume(-2000), S_OK);
    std::this_thread::sleep_for(700ms);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(level(sound.get(), c), full[c] - 20.0, 0.5) << "channel " << c;

    // The volume goes back to 0 first; otherwise the right channel would still be 20 dB down and
    // could not match its reference.
    ASSERT_EQ(audio->put_Volume(0), S_OK);
    ASSERT_EQ(audio->put_Balance(10000), S_OK);
    std::this_thread::sleep_for(700ms);
    EXPECT_LT(level(sound.get(), 0), -90.0) << "the left side is silent";
    EXPECT_NEAR(level(sound.get(), 1), full[1], 0.5);

    // The new balance replaces the old one instead of adding to it, so the left side has to return
    // to its full level.
    ASSERT_EQ(audio->put_Balance(-3000), S_OK);
    std::this_thread::sleep_for(700ms);
    EXPECT_NEAR(level(sound.get(), 0), full[0], 0.5);
    EXPECT_NEAR(level(sound.get(), 1), full[1] - 30.0, 0.5) << "negative balance attenuates the right side";

    // Both start with values other than the expected ones, so a getter that succeeds without
    // writing anything would fail the checks below.
    int32_t v = 1, b = 0;
    EXPECT_EQ(audio->get_Volume(&v), S_OK);
    EXPECT_EQ(audio->get_Balance(&b), S_OK);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(b, -3000);
    EXPECT_EQ(p.graph->Stop(), S_OK);
}

// The third name contains a closing quote and pipeline syntax. Pasted into a pipeline description
// it would add a filesink, so the test wants an alsasink, no filesink, and the name read back
// unchanged.
TEST(BasicAudio, ANamedDeviceRendersOnAlsaElseOnTheNullOutput) {
    struct Case {
        const char* device;
        const char* sinkFactory;
    } cases[] = {
        {"", "fakesink"}, {"null", "alsasink"}, {"x\" ! filesink location=\"/tmp/not-made", "alsasink"}};
    for (const auto& c : cases) {
        GstElement* renderer = gst_element_factory_make("tvsaudiorenderer", nullptr);
        ASSERT_TRUE(renderer);
        g_object_set(renderer, "device", c.device, nullptr);
        bool found = false, injected = false;
        // The walk goes into nested bins too, so the sink is found however deep it sits in the
        // renderer.
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(renderer));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstElement* e = GST_ELEMENT(g_value_get_object(&item));
            if (!gst_element_get_factory(e)) {  // a bin of the renderer's own
                // The value holds a reference to the element, so this early path must release it
                // as well before the next step fills the value again.
                g_value_reset(&item);
                continue;
            }
            found = found || g_str_equal(GST_OBJECT_NAME(gst_element_get_factory(e)), c.sinkFactory);
            injected = injected || g_str_equal(GST_OBJECT_NAME(gst_element_get_factory(e)), "filesink");
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        EXPECT_TRUE(found) << "device \"" << c.device << "\" renders on " << c.sinkFactory;
        EXPECT_FALSE(injected);
        gchar* kept = nullptr;
        g_object_get(renderer, "device", &kept, nullptr);
        EXPECT_STREQ(kept, c.device) << "a device name is a name, not a pipeline";
        g_free(kept);
        // A newly made element has a floating reference and no bin has taken it. Sinking makes
        // that reference ours, and the unref then frees the element.
        gst_object_unref(gst_object_ref_sink(renderer));
    }
}

}  // namespace
