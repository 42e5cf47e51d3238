// Host threads call ITelopInPlace while frames flow through the element: no torn state, no race
// (ThreadSanitizer), the stream ends normally.

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ITelopInPlace.h"
#include "Interface.h"
#include "filters/ElementBuffers.h"
#include "platform/TempRegistry.h"

namespace {

// Every element reads the machine store when it is made: a store of this process's own.
const platform::TempRegistry kRegistry;

TEST(TelopInPlaceElementConcurrency, InterfaceCallsWhileFramesFlow) {
    GError* error = nullptr;
    // The 150 buffers bound the run, and sync=false lets frames pass as fast as they are made
    // instead of at the clock's pace.
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=150 pattern=black ! video/x-raw,format=YUY2,width=320,height=240 ! "
        "telopinplace name=overlay ! fakesink sync=false",
        &error);
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "?");
    GstElement* overlay = gst_bin_get_by_name(GST_BIN(pipeline), "overlay");
    media::InterfacePtr<media::ITelopInPlace> telop;
    ASSERT_EQ(media::QueryInterface(G_OBJECT(overlay), &telop), media::S_OK);
    gst_object_unref(overlay);

    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::atomic<bool> done{false};
    std::thread host([&] {
        // A Shift-JIS title, an ASCII one and an empty one, so that text of each kind is swapped
        // in between frames.
        const char* titles[] = {"\x83\x6A\x83\x85\x81\x5B\x83\x58", "Weather", ""};
        uint32_t v = 0;
        media::COLORREF c = 0;
        for (uint32_t i = 0; !done; ++i) {
            telop->SetTelopChannel(1 + i % 62);
            telop->SetTelopMode(i % 4);
            telop->EnableTelop(i % 7 != 0);
            telop->SetTelopFontSize(24 + i % 32);
            // The factor stays below 80 so that no byte carries into the next: 79 gives 0x4F9EED,
            // which is 79, 158 and 237.
            telop->SetTelopColor(0x010203 * (i % 80));
            // Dividing by 3 first steps through all the titles: i = 0, 3, 6 picks 0, 1, 2, where i
            // % 3 alone would stay at 0.
            if (i % 3 == 0) telop->SetTitle(titles[i / 3 % 3]);
            if (i % 11 == 0) telop->ClearTitle();
            telop->SetTitleFontSize(8 + i % 25);
            telop->SetBoldTitle(i % 2);
            telop->SetTitleColor(0xFFFFFF - i);
            i % 5 ? telop->SetTitleBGColor(i) : telop->DisableTitleBG(0);
            telop->SetD1(i % 9 == 0);
            telop->SetWide(i % 2);
            telop->GetTelopMode(&v);
            telop->IsD1(&v);
            telop->IsWide(&v);
            telop->GetTitleColor(&c);
        }
    });
    GstBus* bus = gst_element_get_bus(pipeline);
    // Returns at the end of the stream, on an error, or with null after 60 seconds, so a stalled
    // pipeline fails the test instead of hanging it.
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // The thread is stopped and joined before the next ASSERT, which may return from the test:
    // destroying a joinable std::thread ends the process.
    done = true;
    host.join();
    ASSERT_NE(m, nullptr) << "the stream did not end";
    EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
    gst_message_unref(m);
    gst_object_unref(bus);
    telop.reset();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// A host thread alternates two titles: every frame shows one of them whole, exactly as it shows
// alone.
TEST(TelopInPlaceElementConcurrency, EveryFrameShowsOneWholeTitle) {
    GstHarness* h = gst_harness_new("telopinplace");
    ASSERT_NE(h, nullptr);
    gst_harness_set_src_caps_str(h, "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1");
    media::InterfacePtr<media::ITelopInPlace> telop;
    ASSERT_EQ(media::QueryInterface(G_OBJECT(h->element), &telop), media::S_OK);
    ASSERT_EQ(telop->SetTitleBGColor(0x800000), media::S_OK);
    // Long titles, wrapped onto two lines, that differ everywhere.
    std::string kana;
    for (int i = 0; i < 20; ++i)
        kana += i % 2 ? "\x82\xA0" : "\x82\xA2";
    const std::string titles[] = {std::string(40, 'M'), kana + " Weather"};
    std::vector<uint8_t> background(320 * 240 * 2, 0x80);
    auto frame = [&] {
        EXPECT_EQ(gst_harness_push(h, testsupport::bufferOf(background)), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        std::vector<uint8_t> bytes = testsupport::bytesOf(out);
        gst_buffer_unref(out);
        return bytes;
    };
    std::vector<uint8_t> reference[2];
    // Each title is drawn once before the host thread exists, so a reference frame cannot be
    // touched by a concurrent change.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(telop->SetTitle(titles[i].c_str()), media::S_OK);
        reference[i] = frame();
    }
    // With equal references a mixture of the two titles could go unnoticed.
    ASSERT_NE(reference[0], reference[1]);

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread host([&] {
        // Unless done is set first, the host makes at least 300 calls and goes on until 100 frames
        // have been counted, so title changes overlap the frames being drawn.
        for (int i = 0; !done && (i < 300 || frames < 100); ++i)
            telop->SetTitle(titles[i % 2].c_str());
    });
    int mixed = 0;
    int seen[2] = {0, 0};
    // Runs at least 100 frames, then goes on until both titles have been seen, with 2000 frames as
    // the upper limit.
    for (int n = 0; n < 2000 && (n < 100 || seen[0] == 0 || seen[1] == 0); ++n) {
        const std::vector<uint8_t> out = frame();
        if (out == reference[0])
            ++seen[0];
        else if (out == reference[1])
            ++seen[1];
        else
            ++mixed;
        ++frames;
    }
    // The host calls through telop, so it has to be joined before the interface is released and
    // the harness torn down.
    done = true;
    host.join();
    EXPECT_EQ(mixed, 0) << "of " << frames.load() << " frames";
    telop.reset();
    gst_harness_teardown(h);
}

}  // namespace
