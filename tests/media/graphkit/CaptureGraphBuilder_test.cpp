// The capture graph builder finds a capture filter's pin format by the pin's category and major type.

#include "CaptureGraphBuilder.h"
#include "GraphkitFixture.h"

namespace {

using namespace graphkit;
using testsupport::GraphkitTest;

// Looks up the format interfaces of the video card's capture and preview pins and of the audio
// device through the builder, with the graph's own lookup as the reference. A format is then
// written and read back through the interface found, and the refused requests come last, since
// they reuse the capture interface as a non-null starting value.
TEST_F(GraphkitTest, TheBuilderFindsAStreamConfigByCategory) {
    auto capture = proxy(PROXY_VIDEO_CAPTURE, "Brivon Capture");
    auto audio = proxy(PROXY_AUDIO_CAPTURE, "Crystal");
    auto tee = load(media::CLSID_SmartTee);
    ASSERT_TRUE(capture && audio && tee);
    media::Graph& graph = *base->GetGraph();
    CaptureGraphBuilder builder(graph);

    media::StreamConfig *captureConfig = nullptr, *previewConfig = nullptr, *expected = nullptr;
    ASSERT_EQ(builder.FindStreamConfig(&media::PIN_CATEGORY_CAPTURE, &media::MEDIATYPE_Video, capture.get(),
                                       &captureConfig),
              media::S_OK);
    ASSERT_EQ(graph.FindStreamConfig(*capture, media::PIN_CATEGORY_CAPTURE, &expected), media::S_OK);
    EXPECT_EQ(captureConfig, expected);
    // A null major type leaves the category alone to decide, whereas a null category is refused
    // further down.
    ASSERT_EQ(builder.FindStreamConfig(&media::PIN_CATEGORY_PREVIEW, nullptr, capture.get(), &previewConfig),
              media::S_OK);
    // Two pins of one filter have separate interfaces, so setting the preview format does not go
    // through the capture pin's.
    EXPECT_NE(previewConfig, captureConfig);

    // The format set through it is the one the pin gives.
    const media::MediaType format = media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 320, 240, 333667);
    // The last number of the format is the frame time in units of 100 ns: 10,000,000 / 333667 is
    // about 29.97 frames a second.
    ASSERT_EQ(previewConfig->SetFormat(format), media::S_OK);
    media::MediaType got;
    ASSERT_EQ(previewConfig->GetFormat(&got), media::S_OK);
    EXPECT_EQ(got, format);

    media::StreamConfig* audioConfig = nullptr;
    EXPECT_EQ(builder.FindStreamConfig(&media::PIN_CATEGORY_CAPTURE, &media::MEDIATYPE_Audio, audio.get(),
                                       &audioConfig),
              media::S_OK);
    EXPECT_NE(audioConfig, nullptr);

    // A pin that does not exist and a missing argument give different codes. The first row shows
    // that category and type must both match: the filter has a capture pin, but not one for audio.
    const struct {
        const char* what;
        const media::GUID* category;
        const media::GUID* type;
        media::Filter* filter;
        media::HRESULT result;
    } refused[] = {
        {"audio on the video capture filter", &media::PIN_CATEGORY_CAPTURE, &media::MEDIATYPE_Audio,
         capture.get(), media::VFW_E_NOT_FOUND},
        {"a preview pin of the audio capture filter", &media::PIN_CATEGORY_PREVIEW, nullptr, audio.get(),
         media::VFW_E_NOT_FOUND},
        {"a filter without capture pins", &media::PIN_CATEGORY_CAPTURE, nullptr, tee.get(),
         media::VFW_E_NOT_FOUND},
        {"no category", nullptr, nullptr, capture.get(), media::E_POINTER},
        {"no filter", &media::PIN_CATEGORY_CAPTURE, nullptr, nullptr, media::E_POINTER},
    };
    for (const auto& r : refused) {
        // Starts non-null, so the check below proves that a refused lookup clears the caller's
        // pointer and no stale interface can be used by mistake.
        media::StreamConfig* config = captureConfig;
        EXPECT_EQ(builder.FindStreamConfig(r.category, r.type, r.filter, &config), r.result) << r.what;
        EXPECT_EQ(config, nullptr) << r.what;
    }
}

}  // namespace
