#pragma once
// The capture-side graph as the live capture library builds it through the object API: the test
// capture device through the Smart Tee, the sample grabber and null renderer on "Capture", the
// headless renderer on "Preview".

#include <gtest/gtest.h>

#include "ClassTable.h"
#include "Graph.h"
#include "ISampleGrabber.h"
#include "TestDevices.h"

namespace testsupport {

struct CaptureGraph {
    std::shared_ptr<media::Filter> capture, tee, grabber, null, renderer;
    media::InterfacePtr<media::ISampleGrabber> grabberInterface;
};

// With `format`, the capture pin's format is set first. Use with ASSERT_NO_FATAL_FAILURE.
inline void BuildCaptureGraph(media::Graph& graph, const media::MediaType* format, CaptureGraph* g) {
    using namespace media;
    ASSERT_EQ(graph.AddDevice(DeviceCategory::VideoCapture, kTestVideoCapture, &g->capture), S_OK);
    ASSERT_EQ(graph.AddFilter(CLSID_SmartTee, &g->tee), S_OK);
    ASSERT_EQ(graph.AddFilter(CLSID_SampleGrabber, &g->grabber), S_OK);
    ASSERT_EQ(graph.AddFilter(CLSID_NullRenderer, &g->null), S_OK);
    ASSERT_EQ(graph.AddFilter(CLSID_VideoRendererDefault, &g->renderer), S_OK);
    if (format) {
        StreamConfig* config = nullptr;
        ASSERT_EQ(graph.FindStreamConfig(*g->capture, PIN_CATEGORY_CAPTURE, &config), S_OK);
        ASSERT_EQ(config->SetFormat(*format), S_OK);
    }
    ASSERT_EQ(graph.Connect(*g->capture, PinChoice::ByCategory(PIN_CATEGORY_CAPTURE), *g->tee, PinChoice::Any()),
              S_OK);
    ASSERT_EQ(graph.Connect(*g->tee, PinChoice::ByName("Capture"), *g->grabber, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph.Connect(*g->grabber, PinChoice::Any(), *g->null, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph.Connect(*g->tee, PinChoice::ByName("Preview"), *g->renderer, PinChoice::Any()), S_OK);
    ASSERT_EQ(QueryInterface(G_OBJECT(g->grabber->Element()), &g->grabberInterface), S_OK);
}

}  // namespace testsupport
