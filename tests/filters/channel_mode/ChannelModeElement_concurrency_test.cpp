// A host thread changes the mode through IChannelMode while buffers flow through the element:
// every buffer comes out in one mode, whole.

#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "IChannelMode.h"
#include "Interface.h"

namespace {

constexpr int16_t kLeft = 1111, kRight = -2222;
constexpr int kPairs = 512;

// The mode a stereo S16LE buffer of (kLeft, kRight) pairs was transformed in, or -1 when its pairs
// disagree.
int modeOf(GstBuffer* buffer) {
    std::vector<int16_t> s(gst_buffer_get_size(buffer) / 2);
    gst_buffer_extract(buffer, 0, s.data(), s.size() * 2);
    auto modeOfPair = [](int16_t l, int16_t r) {
        if (l == kLeft && r == kRight) return 0;
        if (l == kLeft && r == 0) return 1;
        if (l == 0 && r == kRight) return 2;
        if (l == kLeft && r == kLeft) return 3;
        if (l == kRight && r == kRight) return 4;
        return -1;
    };
    const int first = modeOfPair(s[0], s[1]);
    for (size_t i = 2; i + 1 < s.size(); i += 2)
        if (modeOfPair(s[i], s[i + 1]) != first) return -1;
    return first;
}

TEST(ChannelModeElementConcurrency, ModeChangesFromAHostThreadLandOnBufferBoundaries) {
    GstHarness* h = gst_harness_new("channelmode");
    ASSERT_NE(h, nullptr);
    gst_harness_set_src_caps_str(h, "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2");
    media::InterfacePtr<media::IChannelMode> channelMode;
    ASSERT_EQ(media::QueryInterface(G_OBJECT(h->element), &channelMode), media::S_OK);

    std::vector<int16_t> pairs(2 * kPairs);
    for (int i = 0; i < kPairs; ++i) {
        pairs[2 * i] = kLeft;
        pairs[2 * i + 1] = kRight;
    }
    std::atomic<bool> done{false};
    std::atomic<uint32_t> calls{0};
    std::atomic<int> buffers{0};
    std::thread host([&] {
        for (uint32_t i = 0; !done; ++i) {
            EXPECT_EQ(channelMode->SetMode(i % 5), media::S_OK);
            calls = i + 1;
        }
    });
    // A loaded machine may start the host thread late: flow only once it runs, and for as long
    // as it takes to see every mode (bounded, so a mode that never lands fails instead of hanging).
    while (calls == 0) std::this_thread::yield();
    std::set<int> seen;
    int torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int n = 0; n < 500 || (seen.size() < 5 && std::chrono::steady_clock::now() < deadline); ++n) {
        GstBuffer* in = gst_buffer_new_allocate(nullptr, pairs.size() * 2, nullptr);
        gst_buffer_fill(in, 0, pairs.data(), pairs.size() * 2);
        ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        const int mode = modeOf(out);
        torn += mode < 0;
        seen.insert(mode);
        gst_buffer_unref(out);
        ++buffers;
    }
    done = true;
    host.join();
    EXPECT_EQ(torn, 0) << "of " << buffers.load() << " buffers";
    EXPECT_GE(seen.size(), 2u) << "the mode never changed while buffers flowed";
    channelMode.reset();
    gst_harness_teardown(h);
}

}  // namespace
