// Media types to caps and back: complete types come back unchanged, RGB24 keeps its row order,
// partial types become unfixed caps, types without data become empty caps.

#include <gtest/gtest.h>

#include "MediaTypeCaps.h"

namespace {

using namespace media;

// Converts media types to caps and back and compares the results. A table of complete types goes
// through ToCaps and FromFixedCaps and must come back equal, while the later tests take one
// direction each: caps written by hand, types with fields left at zero, and a caps set with
// several alternatives. The tests own the caps they receive and unref them.
MediaType vih2(int32_t w, int32_t h) {
    MediaType t = MakeVideoType(MEDIASUBTYPE_YUY2, w, h, 333667);
    VIDEOINFOHEADER2 v;
    v.AvgTimePerFrame = 333667;
    v.dwPictAspectRatioX = 4;
    v.dwPictAspectRatioY = 3;
    // Read while the type still holds the header that MakeVideoType made; formattype and format
    // are replaced together just below.
    v.bmiHeader = t.videoInfo()->bmiHeader;
    t.formattype = FORMAT_VideoInfo2;
    t.format = v;
    return t;
}

MediaType stream(const GUID& sub, const GUID& format) {
    MediaType t;
    t.majortype = MEDIATYPE_Stream;
    t.subtype = sub;
    t.formattype = format;
    return t;
}

struct RoundTrip {
    const char* what;
    MediaType type;
    const char* capsHas;  // a piece of the caps string
};

TEST(MediaTypeCaps, CompleteTypesComeBackUnchanged) {
    // 333667 is a frame time in 100 ns units: 10,000,000 * 1001 / 30000 = 333666.67, rounded up,
    // so the caps must recover 30000/1001 from a rounded value. 400000 gives 25/1. A negative
    // height means top-down rows.
    const RoundTrip cases[] = {
        {"YUY2 720x480 29.97", MakeVideoType(MEDIASUBTYPE_YUY2, 720, 480, 333667),
         "format=(string)YUY2, width=(int)720, height=(int)480, framerate=(fraction)30000/1001"},
        {"RGB24 bottom-up", MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 333667),
         "row-order=(string)bottom-up"},
        {"RGB24 top-down", MakeVideoType(MEDIASUBTYPE_RGB24, 320, -240, 333667),
         "row-order=(string)top-down"},
        {"UYVY 25 Hz", MakeVideoType(MEDIASUBTYPE_UYVY, 352, 288, 400000), "framerate=(fraction)25/1"},
        {"YV12", MakeVideoType(MEDIASUBTYPE_YV12, 640, 480, 333667), "format=(string)YV12"},
        {"video-info 2", vih2(720, 480), "tvs-videoinfo2"},
        {"PCM 48 kHz stereo 16", MakePcmType(48000, 2, 16), "format=(string)S16LE"},
        {"PCM 44.1 kHz mono 8", MakePcmType(44100, 1, 8), "format=(string)U8"},
        {"MPEG-2 program", stream(MEDIASUBTYPE_MPEG2_PROGRAM, FORMAT_MPEGStreams), "mpegversion=(int)2"},
        {"MPEG-1 system", stream(MEDIASUBTYPE_MPEG1System, FORMAT_None), "mpegversion=(int)1"},
    };
    for (const auto& c : cases) {
        GstCaps* caps = ToCaps(c.type);
        gchar* text = gst_caps_to_string(caps);
        EXPECT_NE(std::string(text).find(c.capsHas), std::string::npos) << c.what << ": " << text;
        // FromFixedCaps takes fixed caps, so a complete type must leave no range or list behind.
        EXPECT_TRUE(gst_caps_is_fixed(caps)) << c.what << ": " << text;
        MediaType back;
        ASSERT_TRUE(FromFixedCaps(caps, &back)) << c.what;
        EXPECT_EQ(back, c.type) << c.what << ": " << text;
        g_free(text);
        gst_caps_unref(caps);
    }
}

// These caps carry no row-order field, so the default counts: top-down, which a bitmap header
// expresses as the negative height -48. A row is 64 * 3 = 192 bytes, and 192 * 48 = 9216 is the
// image size.
TEST(MediaTypeCaps, GStreamersOwnBgrIsTopDown) {
    GstCaps* caps = gst_caps_from_string("video/x-raw, format=BGR, width=64, height=48, framerate=30/1");
    MediaType t;
    ASSERT_TRUE(FromFixedCaps(caps, &t));
    gst_caps_unref(caps);
    EXPECT_EQ(t.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(t.bitmapHeader()->biHeight, -48);
    EXPECT_EQ(t.bitmapHeader()->biSizeImage, 64u * 3 * 48);
}

TEST(MediaTypeCaps, PartialTypesMatchAnythingInTheirZeroFields) {
    MediaType anyVideo;
    anyVideo.majortype = MEDIATYPE_Video;
    GstCaps* caps = ToCaps(anyVideo);
    GstCaps* bgr = gst_caps_from_string("video/x-raw, format=BGR");
    GstCaps* pcm = gst_caps_from_string("audio/x-raw, format=S16LE");
    EXPECT_TRUE(gst_caps_can_intersect(caps, bgr));
    EXPECT_FALSE(gst_caps_can_intersect(caps, pcm));
    gst_caps_unref(caps);
    gst_caps_unref(bgr);
    gst_caps_unref(pcm);

    // With even the major type zero, nothing is restricted and the caps are ANY, the opposite of
    // the empty caps below.
    GstCaps* any = ToCaps(MediaType{});
    EXPECT_TRUE(gst_caps_is_any(any));
    gst_caps_unref(any);

    MediaType analog;
    analog.majortype = MEDIATYPE_AnalogVideo;
    GstCaps* none = ToCaps(analog);
    EXPECT_TRUE(gst_caps_is_empty(none));
    gst_caps_unref(none);

    // The pattern is the first argument; its zero subtype and format accept RGB24, but its major
    // type still rejects audio.
    EXPECT_TRUE(MatchesPattern(anyVideo, MakeVideoType(MEDIASUBTYPE_RGB24, 8, 8)));
    EXPECT_FALSE(MatchesPattern(anyVideo, MakePcmType(48000, 2, 16)));
}

// The format list expands to one type per entry and the second structure adds one, so 2 + 1 = 3
// types, in the order the caps name them. The width range has no single value and becomes 0.
TEST(MediaTypeCaps, EveryAlternativeOfACapsSetIsOffered) {
    GstCaps* caps =
        gst_caps_from_string("video/x-raw, format={YUY2, BGR}, width=[1, 100]; audio/x-raw, format=S16LE");
    auto types = FromCaps(caps);
    gst_caps_unref(caps);
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(types[0].bitmapHeader()->biWidth, 0);  // not fixed
    EXPECT_EQ(types[1].subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(types[2].subtype, MEDIASUBTYPE_PCM);
}

}  // namespace
