// Run, pause and stop, and the events a graph raises: one EC_COMPLETE when every sink has ended,
// EC_ERRORABORT with the HRESULT of an element error, events raised by elements; each posted to the
// notify window as its message with the event code and the host's lParam.

#include "GraphEvents.h"
#include "GraphFixture.h"
#include "RecordingPoster.h"
#include "platform/RecordingWindow.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using testsupport::GraphTest;
using testsupport::RecordingPoster;

// Only compared, never used as a window: the poster records the messages instead of delivering
// them.
const auto kWindow = reinterpret_cast<platform::HWND>(0x5150);
// Lies in the WM_APP range, 0x8000 to 0xBFFF, which is left to applications, so it cannot be
// mistaken for a system message.
constexpr platform::UINT kMessage = 0x8123;
constexpr platform::LPARAM kParam = 0x1234;

class GraphEventsTest : public GraphTest {
  protected:
    // Makes a source of 200 chunks a second: 6 buffers last about 30 ms, and -1 means it does not
    // end by itself. The properties go through varargs, so each value must have the property's
    // exact type (hence 200u) and the list must end with a null pointer.
    std::shared_ptr<Filter> source(int buffers) {
        auto src = element("tvstestbytesrc", "Test Source");
        g_object_set(src->Element(), "num-buffers", buffers, "chunks-per-second", 200u, nullptr);
        return src;
    }
    // Counts in the history, which still holds events that GetEvent has already taken.
    int count(int code) {
        int n = 0;
        for (auto& e : graph->EventHistory())
            n += e.code == code;
        return n;
    }
    RecordingPoster poster;
};

TEST_F(GraphEventsTest, StatesFollowRunPauseStop) {
    auto capture = device(DeviceCategory::VideoCapture, testsupport::kTestVideoCapture);
    auto renderer = add(CLSID_VideoRendererDefault);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *renderer, PinChoice::Any()), S_OK);
    GraphState state;
    // Pairs a Graph method with the state it must lead to, so the sequence can be written as a
    // table.
    struct Step {
        HRESULT (Graph::*call)();
        GraphState expected;
    };
    // Covers the repeated calls too: Run while running and Stop while stopped succeed and change
    // nothing. It also stops from both Paused and Running, and runs again after a stop.
    const Step steps[] = {{&Graph::Pause, GraphState::Paused}, {&Graph::Run, GraphState::Running},
                          {&Graph::Run, GraphState::Running},  {&Graph::Pause, GraphState::Paused},
                          {&Graph::Stop, GraphState::Stopped}, {&Graph::Run, GraphState::Running},
                          {&Graph::Stop, GraphState::Stopped}, {&Graph::Stop, GraphState::Stopped}};
    for (const auto& s : steps) {
        EXPECT_EQ(((*graph).*s.call)(), S_OK);
        // Read straight after the call, so the new state must already have been reached when the
        // call returns.
        ASSERT_EQ(graph->GetState(&state), S_OK);
        EXPECT_EQ(state, s.expected);
    }
    EXPECT_EQ(count(EC_COMPLETE), 0) << "stopping drains the graph without a completion event";
}

TEST_F(GraphEventsTest, TheEndOfEverySinkPostsExactlyOneComplete) {
    auto src = source(6);
    auto tee = add(CLSID_SmartTee);  // two sinks: both must end
    auto a = add(CLSID_NullRenderer);
    auto b = add(CLSID_NullRenderer);
    ASSERT_EQ(graph->Connect(*src, PinChoice::Any(), *tee, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*tee, PinChoice::ByName("Capture"), *a, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*tee, PinChoice::ByName("Preview"), *b, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->SetNotifyWindow(kWindow, kMessage, kParam), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    GraphEvent e;
    ASSERT_TRUE(graph->GetEvent(&e, 3000ms));
    // Compares the whole event, so both parameters must be zero as well.
    EXPECT_EQ(e, (GraphEvent{EC_COMPLETE, 0, 0}));
    // Leaves time for a second completion, as would come if each sink raised its own.
    EXPECT_FALSE(graph->GetEvent(&e, 200ms));
    EXPECT_EQ(graph->Stop(), S_OK);
    // Counted again after Stop, which must not add a completion of its own.
    EXPECT_EQ(count(EC_COMPLETE), 1);
    auto posted = poster.Messages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, kWindow);
    EXPECT_EQ(posted[0].message, kMessage);
    // The message carries only the event code and the host's value; the event's own parameters
    // have to be fetched with GetEvent.
    EXPECT_EQ(posted[0].wParam, platform::WPARAM(EC_COMPLETE));
    EXPECT_EQ(posted[0].lParam, kParam);
}

TEST_F(GraphEventsTest, AnElementErrorPostsErrorAbortWithItsHResult) {
    auto src = source(-1);
    // The source is endless, so the injected error is the only thing that can interrupt the run.
    // Set before Run, while nothing is flowing yet.
    g_object_set(src->Element(), "error-after", 3, "error-hresult", E_UNEXPECTED, nullptr);
    auto null = add(CLSID_NullRenderer);
    ASSERT_EQ(graph->Connect(*src, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->SetNotifyWindow(kWindow, kMessage, kParam), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    GraphEvent e;
    ASSERT_TRUE(graph->GetEvent(&e, 3000ms));
    EXPECT_EQ(e.code, EC_ERRORABORT);
    EXPECT_EQ(e.param1, E_UNEXPECTED);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(graph->Stop(), S_OK);
    // Stop must not hang waiting for a stream that has already failed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // Having the event from GetEvent is not taken as proof that it was posted, so the post is
    // awaited separately. The assertion also guards the access to posted[0].
    ASSERT_TRUE(poster.WaitFor(1, 1s));
    auto posted = poster.Messages();
    EXPECT_EQ(posted[0].wParam, platform::WPARAM(EC_ERRORABORT));
    EXPECT_EQ(posted[0].lParam, kParam);
}

TEST_F(GraphEventsTest, EventsRaisedByElementsReachTheWindow) {
    auto src = source(-1);
    g_object_set(src->Element(), "event-after", 2, "event-code", EC_USERABORT, nullptr);
    auto null = add(CLSID_NullRenderer);
    ASSERT_EQ(graph->Connect(*src, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    // A negative value shows that the host's lParam arrives with its sign intact.
    ASSERT_EQ(graph->SetNotifyWindow(kWindow, kMessage, -7), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    GraphEvent e;
    ASSERT_TRUE(graph->GetEvent(&e, 3000ms));
    EXPECT_EQ(e.code, EC_USERABORT);
    EXPECT_EQ(graph->Stop(), S_OK);
    auto posted = poster.Messages();
    // Exactly one message even after Stop: ending the endless source this way posts no completion.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, platform::WPARAM(EC_USERABORT));
    EXPECT_EQ(posted[0].lParam, -7);
}

TEST_F(GraphEventsTest, WithoutANotifyWindowEventsAreOnlyLogged) {
    // SetNotifyWindow is deliberately not called in this test; GetEvent must deliver the event all
    // the same.
    auto src = source(3);
    auto null = add(CLSID_NullRenderer);
    ASSERT_EQ(graph->Connect(*src, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    GraphEvent e;
    ASSERT_TRUE(graph->GetEvent(&e, 3000ms));
    EXPECT_EQ(e.code, EC_COMPLETE);
    EXPECT_EQ(graph->Stop(), S_OK);
    EXPECT_TRUE(poster.Messages().empty());
}

TEST_F(GraphEventsTest, ADestroyedGraphReleasesItsPipelineAndElements) {
    auto src = source(-1);
    auto null = add(CLSID_NullRenderer);
    ASSERT_EQ(graph->Connect(*src, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    // Weak references watch the two objects without keeping them alive. They have to be set up
    // while the graph still exists.
    GWeakRef pipeline, renderer;
    g_weak_ref_init(&pipeline, graph->Pipeline());
    g_weak_ref_init(&renderer, null->Element());
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(graph->Pause(), S_OK);
    ASSERT_EQ(graph->Stop(), S_OK);
    // The graph goes first, then the test's own filter pointers. All three must be gone before the
    // check, since any of them could keep an element alive.
    graph.reset();
    src.reset();
    null.reset();
    // g_weak_ref_get returns null once the object has been finalized.
    EXPECT_EQ(g_weak_ref_get(&pipeline), nullptr) << "the bus messages of the run still hold the pipeline";
    EXPECT_EQ(g_weak_ref_get(&renderer), nullptr);
    // A GWeakRef has to be cleared before its storage, here the stack, goes away.
    g_weak_ref_clear(&pipeline);
    g_weak_ref_clear(&renderer);
}

TEST(EventLog, KeepsTheNewestWhenFull) {
    EventLog log;
    // Pushes events numbered 0 to kCapacity + 9. The ten oldest, 0 to 9, are dropped, so the first
    // one left to take is number 10.
    for (int i = 0; i < int(EventLog::kCapacity) + 10; ++i)
        log.Push({EC_USERABORT, i, 0});
    GraphEvent e;
    ASSERT_TRUE(log.Take(&e, 0ms));
    EXPECT_EQ(e.param1, 10);
    // Still full after the Take above: taking an event does not remove it from the history.
    EXPECT_EQ(log.History().size(), EventLog::kCapacity);
    EXPECT_EQ(log.History().back().param1, int(EventLog::kCapacity) + 9);
}

}  // namespace

// With no poster installed, events go through the process's message core to a real window.
class GraphEventsToAWindowTest : public GraphTest {};

TEST_F(GraphEventsToAWindowTest, CompleteAndErrorAbortReachAMessageCoreWindow) {
    // The window runs on its own thread, so it can handle messages while the test thread blocks in
    // waitFor.
    platform::RecordingWindow window(platform::RecordingWindow::Options().onOwnThread());
    {
        auto src = element("tvstestbytesrc", "Test Source");
        g_object_set(src->Element(), "num-buffers", 4, "chunks-per-second", 200u, nullptr);
        auto null = add(CLSID_NullRenderer);
        ASSERT_EQ(graph->Connect(*src, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
        ASSERT_EQ(graph->SetNotifyWindow(window.hwnd(), kMessage, kParam), S_OK);
        ASSERT_EQ(graph->Run(), S_OK);
        auto got = window.waitFor(kMessage, 1, 3s);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->wParam, platform::WPARAM(EC_COMPLETE));
        EXPECT_EQ(got->lParam, kParam);
        EXPECT_EQ(graph->Stop(), S_OK);
        // The first source and renderer are removed so that the second run contains only the
        // failing chain and cannot complete a second time through the old one.
        ASSERT_EQ(graph->RemoveFilter(src), S_OK);
        ASSERT_EQ(graph->RemoveFilter(null), S_OK);
    }
    auto src = element("tvstestbytesrc", "Failing Source");
    g_object_set(src->Element(), "num-buffers", -1, "chunks-per-second", 200u, "error-after", 3,
                 "error-hresult", E_UNEXPECTED, nullptr);
    auto null = add(CLSID_NullRenderer);
    ASSERT_EQ(graph->Connect(*src, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    // The notify window set for the first run is still in force; it is not set again.
    ASSERT_EQ(graph->Run(), S_OK);
    // The count covers both runs: message one was the completion, so the error is the second.
    auto got = window.waitFor(kMessage, 2, 3s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->wParam, platform::WPARAM(EC_ERRORABORT));
    EXPECT_EQ(got->lParam, kParam);
    EXPECT_EQ(graph->Stop(), S_OK);
}
