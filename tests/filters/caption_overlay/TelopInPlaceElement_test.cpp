// The caption overlay element as the capture graphs meet it: created by factory, negotiated,
// driven through a harness or a pipeline, its interface obtained by id. What the filter draws is
// tested on the core; here the element must hand each format and frame to it, never let captions
// into a buffer another branch shares, and pass uncaptioned frames without a copy.

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ITelopInPlace.h"
#include "Interface.h"
#include "filters/ElementBuffers.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"

namespace {

// Every element reads the machine store when it is made: a store of this process's own.
const platform::TempRegistry kRegistry;

using Bytes = std::vector<uint8_t>;
using media::InterfacePtr;
using media::ITelopInPlace;
using testsupport::bufferOf;
using testsupport::bytesOf;

std::string capsFor(const char* format, int width, int height, const std::string& extra = "") {
    return "video/x-raw,format=" + std::string(format) + ",width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=30/1" + extra;
}

// A smooth picture (bars of chroma over a luma ramp in YUY2, colour bars over a ramp in BGR), so
// that a person looking at a PNG sees the captions, and so that rows differ from each other.
Bytes picture(bool yuy2, int width, int height) {
    const int bpp = yuy2 ? 2 : 3;
    Bytes b(static_cast<size_t>(width) * height * bpp);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &b[(static_cast<size_t>(y) * width + x) * bpp];
            const int bar = x * 8 / width;
            const auto ramp = static_cast<uint8_t>(40 + 160 * y / height);
            if (yuy2) {
                p[0] = ramp;
                p[1] =
                    static_cast<uint8_t>(x % 2 ? 96 + bar * 8 : 160 - bar * 8);  // V on odd pixels, U on even
            } else {
                p[0] = static_cast<uint8_t>(bar & 1 ? ramp : 30);
                p[1] = static_cast<uint8_t>(bar & 2 ? ramp : 30);
                p[2] = static_cast<uint8_t>(bar & 4 ? ramp : 30);
            }
        }
    }
    return b;
}

// Rows in reverse order: the same picture as a bottom-up frame holds it.
Bytes flipped(const Bytes& b, size_t rowBytes) {
    Bytes out(b.size());
    const size_t rows = b.size() / rowBytes;
    for (size_t y = 0; y < rows; ++y)
        std::copy_n(&b[y * rowBytes], rowBytes, &out[(rows - 1 - y) * rowBytes]);
    return out;
}

class Harness {
  public:
    Harness() : h_(gst_harness_new("telopinplace")) {}
    ~Harness() {
        telop_.reset();
        if (h_) gst_harness_teardown(h_);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    GstHarness* get() const { return h_; }
    ITelopInPlace* telop() {
        if (!telop_) {
            EXPECT_EQ(media::QueryInterface(G_OBJECT(h_->element), &telop_), media::S_OK);
        }
        return telop_.get();
    }
    // One frame through the element.
    Bytes run(const Bytes& in) {
        EXPECT_EQ(gst_harness_push(h_, bufferOf(in)), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h_);
        if (!out) return {};
        Bytes b = bytesOf(out);
        gst_buffer_unref(out);
        return b;
    }

  private:
    GstHarness* h_;
    InterfacePtr<ITelopInPlace> telop_;
};

TEST(TelopInPlaceElement, EachNegotiationHandsTheFormatToTheFilter) {
    Harness h;
    ASSERT_NE(h.get(), nullptr);
    uint32_t half = 9;
    // 720 x 240 is one field (half height), 720 x 480 a whole frame: the filter saw each format.
    const struct {
        const char* format;
        int width, height;
        uint32_t half;
    } formats[] = {{"YUY2", 720, 240, 1}, {"YUY2", 720, 480, 0}, {"BGR", 640, 240, 1}, {"BGR", 320, 240, 0}};
    for (const auto& f : formats) {
        SCOPED_TRACE(testing::Message() << f.format << " " << f.width << "x" << f.height);
        gst_harness_set_src_caps_str(h.get(), capsFor(f.format, f.width, f.height).c_str());
        const Bytes in = picture(std::string(f.format) == "YUY2", f.width, f.height);
        const Bytes out = h.run(in);
        EXPECT_EQ(out.size(), in.size());
        EXPECT_NE(out, in) << "no label drawn";
        EXPECT_EQ(h.telop()->IsD1(&half), media::S_OK);
        EXPECT_EQ(half, f.half);
    }

    // Output caps are the input caps with square pixels.
    gst_harness_set_src_caps_str(h.get(), capsFor("YUY2", 720, 480, ",pixel-aspect-ratio=10/11").c_str());
    h.run(picture(true, 720, 480));
    GstCaps* out = gst_pad_get_current_caps(h.get()->sinkpad);
    GstCaps* want = gst_caps_from_string(capsFor("YUY2", 720, 480, ",pixel-aspect-ratio=1/1").c_str());
    EXPECT_TRUE(gst_caps_is_equal(out, want)) << gst_caps_to_string(out);
    gst_caps_unref(out);
    gst_caps_unref(want);
}

TEST(TelopInPlaceElement, RefusesEveryOtherVideoFormat) {
    for (const char* format : {"I420", "RGB", "BGRx", "UYVY", "GRAY8"}) {
        SCOPED_TRACE(format);
        Harness h;
        gst_harness_set_src_caps_str(h.get(), capsFor(format, 320, 240).c_str());
        EXPECT_EQ(gst_harness_push(h.get(), bufferOf(Bytes(320 * 240 * 4))), GST_FLOW_NOT_NEGOTIATED);
    }
}

TEST(TelopInPlaceElement, UncaptionedFramesPassUncopiedAndSharedOnesAreNeverWritten) {
    Harness h;
    gst_harness_set_src_caps_str(h.get(), capsFor("YUY2", 320, 240).c_str());
    const Bytes in = picture(true, 320, 240);
    for (bool captions : {true, false, true}) {
        SCOPED_TRACE(captions ? "label on" : "label off");
        ASSERT_EQ(h.telop()->EnableTelop(captions), media::S_OK);
        GstBuffer* buffer = bufferOf(in);
        GstBuffer* shared = gst_buffer_ref(buffer);  // another branch's reference
        ASSERT_EQ(gst_harness_push(h.get(), buffer), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h.get());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(bytesOf(shared), in) << "a shared buffer was drawn into";
        if (captions) {
            EXPECT_NE(bytesOf(out), in);
        } else {
            EXPECT_EQ(out, shared) << "an uncaptioned frame was copied";
        }
        gst_buffer_unref(out);
        gst_buffer_unref(shared);
    }
    // A title alone is a caption too.
    ASSERT_EQ(h.telop()->SetTitle("News"), media::S_OK);
    EXPECT_NE(h.run(in), in);
}

TEST(TelopInPlaceElement, BottomUpBgrKeepsTheCaptionsOnTheVisibleTop) {
    Harness h;
    ASSERT_EQ(h.telop()->SetTitle("Bottom line"), media::S_OK);
    const int w = 320, hgt = 240;
    const Bytes upright = picture(false, w, hgt);
    gst_harness_set_src_caps_str(h.get(), capsFor("BGR", w, hgt).c_str());
    const Bytes drawn = h.run(upright);
    gst_harness_set_src_caps_str(h.get(), capsFor("BGR", w, hgt, ",row-order=bottom-up").c_str());
    const Bytes drawnBottomUp = h.run(flipped(upright, w * 3));
    ASSERT_NE(drawn, upright);
    EXPECT_EQ(flipped(drawnBottomUp, w * 3), drawn);
}

// The label colour is the machine store's "TelopChColor", read when the element is made.
TEST(TelopInPlaceElement, LabelColourComesFromTheMachineStore) {
    platform::TempRegistry registry;
    platform::HKEY key = nullptr;
    // The main program writes the key as "Software\...": the store does not tell case apart.
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\Vantrelle\\Pellix\\Common", 0,
                                       platform::KEY_ALL_ACCESS, &key, nullptr),
              platform::ERROR_SUCCESS);
    const platform::DWORD red = 6;
    ASSERT_EQ(platform::RegSetValueEx(key, "TelopChColor", platform::REG_DWORD,
                                      reinterpret_cast<const platform::BYTE*>(&red), sizeof red),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);

    Harness h;
    media::COLORREF colour = 0;
    EXPECT_EQ(h.telop()->GetTelopColor(&colour), media::S_OK);
    EXPECT_EQ(colour, 0x0000FFu);
    // In the picture: the label's ink is red.
    gst_harness_set_src_caps_str(h.get(), capsFor("BGR", 320, 240).c_str());
    const Bytes in(320 * 240 * 3, 0);
    const Bytes out = h.run(in);
    size_t ink = 0;
    for (size_t i = 0; i < out.size(); i += 3) {
        if (out[i] == 0 && out[i + 1] == 0 && out[i + 2] == 0) continue;
        ++ink;
        EXPECT_EQ(out[i + 2], 0xFF);
        EXPECT_EQ(out[i] | out[i + 1], 0);
        if (HasFailure()) break;
    }
    EXPECT_GT(ink, 100u);
}

// Runs frames through appsrc ! tee, the overlay on one branch; returns what each branch received.
struct TeeRun {
    std::vector<Bytes> drawn, clean;
};
TeeRun runTee(const std::vector<Bytes>& frames, const std::string& caps,
              const std::function<void(ITelopInPlace&)>& configure) {
    TeeRun result;
    const std::string description = "appsrc name=src format=time caps=\"" + caps +
                                    "\" ! tee name=t "
                                    "t. ! queue ! telopinplace name=overlay ! appsink name=drawn sync=false "
                                    "t. ! queue ! appsink name=clean sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    EXPECT_NE(pipeline, nullptr) << (error ? error->message : "?");
    if (!pipeline) return result;
    GstElement* overlay = gst_bin_get_by_name(GST_BIN(pipeline), "overlay");
    {
        InterfacePtr<ITelopInPlace> telop;
        EXPECT_EQ(media::QueryInterface(G_OBJECT(overlay), &telop), media::S_OK);
        if (telop) configure(*telop.get());
    }
    gst_object_unref(overlay);
    auto* src = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(pipeline), "src"));
    auto* drawn = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "drawn"));
    auto* clean = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "clean"));
    EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (size_t i = 0; i < frames.size(); ++i) {
        GstBuffer* b = bufferOf(frames[i]);
        GST_BUFFER_PTS(b) = i * GST_SECOND / 30;
        GST_BUFFER_DURATION(b) = GST_SECOND / 30;
        EXPECT_EQ(gst_app_src_push_buffer(src, b), GST_FLOW_OK);
    }
    gst_app_src_end_of_stream(src);
    for (auto [sink, out] : {std::pair{drawn, &result.drawn}, std::pair{clean, &result.clean}}) {
        while (GstSample* s = gst_app_sink_try_pull_sample(sink, 5 * GST_SECOND)) {
            out->push_back(bytesOf(gst_sample_get_buffer(s)));
            gst_sample_unref(s);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(drawn);
    gst_object_unref(clean);
    gst_object_unref(pipeline);
    return result;
}

TEST(TelopInPlaceElement, BehindATeeTheOtherBranchGetsTheSourceBytes) {
    std::vector<Bytes> frames;
    for (int i = 0; i < 12; ++i) {
        Bytes f = picture(true, 720, 480);
        f[static_cast<size_t>(i) * 4001] ^= 0x5A;  // every frame its own
        frames.push_back(std::move(f));
    }
    const TeeRun run = runTee(frames, capsFor("YUY2", 720, 480), [](ITelopInPlace& t) {
        t.SetTelopChannel(25);
        t.SetTelopMode(3);
        t.SetTitleBGColor(0x000000);
        t.SetTitle("Evening news");
    });
    ASSERT_EQ(run.clean.size(), frames.size());
    ASSERT_EQ(run.drawn.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(run.clean[i], frames[i]);
        EXPECT_NE(run.drawn[i], frames[i]);
    }
}

bool writePng(const Bytes& frame, const std::string& caps, const std::string& path) {
    const std::string description =
        "appsrc name=src caps=\"" + caps + "\" ! videoconvert ! pngenc ! filesink location=\"" + path + "\"";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return false;
    auto* src = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(pipeline), "src"));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    gst_app_src_push_buffer(src, bufferOf(frame));
    gst_app_src_end_of_stream(src);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(pipeline);
    return ok;
}

// A frame from the running element with the real font, kept as a PNG for a person to look at:
// "C25" in the top-right corner and a Japanese title over its box along the bottom.
TEST(TelopInPlaceElement, PngOfAFrameFromTheRunningElement) {
    const int w = 720, h = 480;
    const Bytes source = picture(true, w, h);
    // "ニュース 7" in Shift-JIS.
    const char title[] = "\x83\x6A\x83\x85\x81\x5B\x83\x58 7";
    const TeeRun run = runTee({source}, capsFor("YUY2", w, h), [&](ITelopInPlace& t) {
        t.SetTelopChannel(25);
        t.SetTelopMode(3);
        t.SetTitleBGColor(0x400000);
        t.SetTitle(title);
    });
    ASSERT_EQ(run.drawn.size(), 1u);
    const Bytes& frame = run.drawn[0];
    // Every change lies in the label's corner or the title's band; both have ink. (A glyph pair that
    // ends on the label's right edge puts its chroma there.)
    size_t label = 0, titleBand = 0, elsewhere = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = (static_cast<size_t>(y) * w + x) * 2;
            if (frame[at] == source[at] && frame[at + 1] == source[at + 1]) continue;
            if (y >= 20 && y < 20 + 48 && x >= w / 2 && x <= w - 20)
                ++label;
            else if (y >= h - 56 - 24 / 4)
                ++titleBand;
            else
                ++elsewhere;
        }
    EXPECT_GT(label, 200u);
    EXPECT_GT(titleBand, 2000u);
    EXPECT_EQ(elsewhere, 0u);
    const std::string path = std::string(CAPTION_PNG_DIR) + "/telopinplace-element-720x480.png";
    EXPECT_TRUE(writePng(frame, capsFor("YUY2", w, h), path));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
