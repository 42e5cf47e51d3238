/*
 * Runs the caption filter with two threads at once: a host thread changes titles and settings
 * while the test's own thread calls Transform on frames. The threads share the filter and two
 * atomics: done ends the drawing loop, and frames tells the host how much has been drawn. The
 * first test compares each frame with two reference frames drawn beforehand on one thread. The
 * second compares no pixels and exercises the locking itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CTelopInPlaceFilter.h"
#include "CaptionTestSupport.h"

using namespace scrivlet;
using platform::FakeGlyphSource;
using test::TestFrame;

namespace {

// The screen is 1280 x 768 so that SetWide(1) can take effect; on a 1024 x 768 screen it is
// refused and the wide geometry would not change under the drawing thread.
std::unique_ptr<CTelopInPlaceFilter> makeFilter(const std::shared_ptr<FakeGlyphSource>& glyphs) {
    return std::make_unique<CTelopInPlaceFilter>(
        CTelopInPlaceFilter::Dependencies{glyphs, {}, [] {
                                              return platform::ScreenSize{1280, 768};
                                          }});
}

std::shared_ptr<FakeGlyphSource> glyphSet() {
    auto glyphs = std::make_shared<FakeGlyphSource>();
    test::defineLabelGlyphs(*glyphs);
    glyphs->define('A', FakeGlyphSource::box(12, 16, 16, test::patternInk));
    glyphs->define('B', FakeGlyphSource::box(11, 18, 14, test::patternInk));
    glyphs->define(0x82A0, FakeGlyphSource::box(22, 22, 20, test::patternInk));
    return glyphs;
}

}  // namespace

// A host thread alternates two titles while frames flow: each frame shows one title whole.
TEST(TelopConcurrency, EveryFrameShowsOneWholeTitle) {
    auto glyphs = glyphSet();
    // Long titles of different glyphs: a frame drawn from half of each differs from both.
    const std::string first = std::string(30, 'A'), second = "\x82\xA0" + std::string(28, 'B');
    auto f = makeFilter(glyphs);
    ASSERT_EQ(f->CheckInputType({PixelFormat::Yuy2, 320, 240}), S_OK);
    f->SetTitleBGColor(0x0000FF);
    const TestFrame background(PixelFormat::Yuy2, 320, 240);
    TestFrame withFirst = background, withSecond = background;
    f->SetTitle(first.c_str());
    f->Transform(withFirst.view());
    f->SetTitle(second.c_str());
    f->Transform(withSecond.view());
    // With equal references a frame of either title would match both, and the count of mixed
    // frames below would prove nothing.
    ASSERT_FALSE(withFirst == withSecond);

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread host([&] {
        // The second condition keeps titles changing until 100 frames are drawn, so the two loops
        // overlap even when 400 calls finish early.
        for (int i = 0; i < 400 || frames < 100; ++i)
            f->SetTitle(i % 2 ? second.c_str() : first.c_str());
        done = true;
    });
    int mixed = 0;
    // Setup leaves the second title in place, so frames drawn before the host's first call still
    // match a reference.
    while (!done) {
        TestFrame frame = background;
        f->Transform(frame.view());
        mixed += !(frame == withFirst) && !(frame == withSecond);
        ++frames;
    }
    host.join();
    EXPECT_EQ(mixed, 0) << "of " << frames.load() << " frames";
}

// Every interface call from a host thread while a streaming thread draws: the caption lock keeps
// each frame consistent (ThreadSanitizer checks the rest).
TEST(TelopConcurrency, InterfaceCallsWhileFramesFlow) {
    auto glyphs = glyphSet();
    auto f = makeFilter(glyphs);
    ASSERT_EQ(f->CheckInputType({PixelFormat::Bgr24, 720, 480}), S_OK);
    ASSERT_EQ(f->StartStreaming(), S_OK);
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread host([&] {
        uint32_t v = 0;
        // The remainders keep the checked values in range: channel 1 to 120, mode 0 to 3, title
        // size 8 to 32.
        for (uint32_t i = 0; i < 300 || frames < 50; ++i) {
            f->SetTelopChannel(1 + i % 120);
            f->SetTelopMode(i % 4);
            f->EnableTelop(i % 5 != 0);
            f->SetTelopColor(i * 0x010203);
            f->SetTelopFontSize(40 + i % 16);
            f->SetTitleFontSize(8 + i % 25);
            f->SetBoldTitle(i % 2);
            f->SetTitleColor(i * 0x030201);
            if (i % 3)
                f->SetTitleBGColor(i);
            else
                f->DisableTitleBG(0);
            f->SetWide(i % 2);
            f->SetD1(i % 3 == 0);
            // The two-byte character and the A are separate literals because a hex escape takes in
            // every hex digit that follows it.
            f->SetTitle(i % 2 ? "AB\rAB"
                              : "\x82\xA0"
                                "A");
            if (i % 7 == 0) f->ClearTitle();
            f->GetTelopMode(&v);
            f->IsWide(&v);
        }
        done = true;
    });
    // One frame is reused throughout, so captions pile up on it.
    TestFrame frame(PixelFormat::Bgr24, 720, 480);
    while (!done) {
        f->Transform(frame.view());
        f->HasCaptions();
        ++frames;
    }
    host.join();
    EXPECT_GT(frames, 0);
}
