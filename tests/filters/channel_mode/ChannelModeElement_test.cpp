// The channel-mode element as the players meet it: created by factory, driven through a harness,
// its interfaces obtained by id. The filter's own arithmetic is tested on the core; here the element
// must hand every buffer and format to it, pass untouched buffers without a copy, never write into
// a buffer another holder shares, and refuse what the core cannot take.

#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IChannelMode.h"
#include "IPersistStream.h"
#include "IPropertyPages.h"
#include "Interface.h"
#include "MemoryStreamOf.h"
#include "filters/ElementBuffers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using media::InterfacePtr;
using testsupport::bufferOf;
using testsupport::bytesOf;

struct Format {
    const char* name;
    int channels;
    int bytes;  // per sample
};
// Mono, stereo and six channels in both sample sizes. Only the two stereo rows can come out
// changed; the others check that the element leaves them alone.
constexpr Format kFormats[] = {
    {"U8", 1, 1}, {"U8", 2, 1}, {"U8", 6, 1}, {"S16LE", 1, 2}, {"S16LE", 2, 2}, {"S16LE", 6, 2},
};

std::string capsFor(const char* format, int channels, int rate = 48000) {
    std::string caps = "audio/x-raw,format=" + std::string(format) +
                       ",layout=interleaved,rate=" + std::to_string(rate) +
                       ",channels=" + std::to_string(channels);
    // GStreamer wants a channel mask for more than two channels. 0x3f has six bits set, so it fits
    // the six-channel rows and no other count above two.
    if (channels > 2) caps += ",channel-mask=(bitmask)0x3f";
    return caps;
}

// What the five modes do to interleaved stereo pairs; anything else is left alone.
Bytes expected(const Bytes& in, int channels, int bytes, uint32_t mode) {
    Bytes out = in;
    if (channels != 2 || mode == 0) return out;
    // Silence is the midpoint of unsigned 8-bit samples, 128, and zero in signed 16-bit ones,
    // where filling both bytes with 0 gives the right sample.
    const uint8_t silence = bytes == 1 ? 128 : 0;
    // Only whole pairs are changed. For 13 bytes of 16-bit stereo the pairs start at 0, 4 and 8;
    // at 12 the test 12 + 4 <= 13 fails, so the last byte stays as it came.
    for (size_t at = 0; at + 2 * bytes <= out.size(); at += 2 * bytes) {
        uint8_t* l = &out[at];
        uint8_t* r = l + bytes;
        if (mode == 1) std::memset(r, silence, bytes);
        if (mode == 2) std::memset(l, silence, bytes);
        if (mode == 3) std::memcpy(r, l, bytes);
        if (mode == 4) std::memcpy(l, r, bytes);
    }
    return out;
}

// The step of 37 is odd, so 256 bytes in a row are all different. A channel copied the wrong way
// or a shifted sample therefore shows up in the comparison.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
}

// Owns the harness for one test. Interface pointers taken from it are declared after it in the
// tests, so they are released before the element is torn down.
class Harness {
  public:
    Harness() : h_(gst_harness_new("channelmode")) {}
    ~Harness() {
        if (h_) gst_harness_teardown(h_);
    }
    // Two copies would tear the same harness down twice.
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    GstHarness* get() const { return h_; }
    GObject* element() const { return G_OBJECT(h_->element); }
    template <class I>
    InterfacePtr<I> query() const {
        InterfacePtr<I> p;
        // Reports a failure without leaving the test, since a function that returns a value cannot
        // use a fatal assertion.
        EXPECT_EQ(media::QueryInterface(element(), &p), media::S_OK);
        return p;
    }

  private:
    GstHarness* h_;
};

TEST(ChannelModeElement, EveryBufferGoesThroughTheModeAndUntouchedOnesAreNotCopied) {
    for (const Format& f : kFormats) {
        for (uint32_t mode = 0; mode < 5; ++mode) {
            SCOPED_TRACE(testing::Message() << f.name << " x " << f.channels << ", mode " << mode);
            Harness h;
            ASSERT_NE(h.get(), nullptr);
            auto channelMode = h.query<media::IChannelMode>();
            ASSERT_TRUE(channelMode);
            // The mode is set before any caps arrive, so it has to survive negotiation and apply
            // to the very first buffer.
            ASSERT_EQ(channelMode->SetMode(mode), media::S_OK);
            gst_harness_set_src_caps_str(h.get(), capsFor(f.name, f.channels).c_str());
            // Odd lengths: the last frame and, in stereo, the last pair are partial.
            const Bytes in = pattern(static_cast<size_t>(3 * f.channels * f.bytes + 1));
            GstBuffer* buffer = bufferOf(in);
            // A second holder shares the input: a changed buffer must be a copy.
            GstBuffer* shared = gst_buffer_ref(buffer);
            // The push takes over one reference; `shared` keeps the input alive to be looked at
            // afterwards.
            ASSERT_EQ(gst_harness_push(h.get(), buffer), GST_FLOW_OK);
            GstBuffer* out = gst_harness_pull(h.get());
            ASSERT_NE(out, nullptr);
            const Bytes want = expected(in, f.channels, f.bytes, mode);
            EXPECT_EQ(bytesOf(out), want);
            EXPECT_EQ(bytesOf(shared), in) << "the shared input was written into";
            if (want == in) {
                // Comparing addresses is sound because `shared` still holds the input, so no new
                // buffer can have taken its place. This branch runs for mode 0 and for the rows
                // that are not stereo.
                EXPECT_EQ(out, shared) << "an untouched buffer was copied";
            }
            uint32_t channels = 0;
            EXPECT_EQ(channelMode->GetChannels(&channels), media::S_OK);
            EXPECT_EQ(channels, static_cast<uint32_t>(f.channels));
            gst_buffer_unref(out);
            gst_buffer_unref(shared);
        }
    }
}

TEST(ChannelModeElement, NegotiationTakesEachFormatAndKeepsTheMode) {
    Harness h;
    auto channelMode = h.query<media::IChannelMode>();
    ASSERT_TRUE(channelMode);
    // Starts at a value that is not expected, so a call that succeeds without writing its result
    // is noticed.
    uint32_t value = 7;
    EXPECT_EQ(channelMode->GetChannels(&value), media::S_OK);
    EXPECT_EQ(value, 0u) << "channels before negotiation";
    EXPECT_EQ(channelMode->GetMode(&value), media::S_OK);
    EXPECT_EQ(value, 0u) << "a new filter's mode";
    ASSERT_EQ(channelMode->SetMode(3), media::S_OK);

    gst_harness_set_src_caps_str(h.get(), capsFor("S16LE", 2).c_str());
    // Nine bytes are two 16-bit stereo pairs or four 8-bit ones, with one byte over in both cases.
    // The pattern starts 11, 48, 85, 122: mode 3 turns that into 11, 48, 11, 48 as 16-bit samples
    // and into 11, 11, 85, 85 as 8-bit ones, so a stale sample size would be seen.
    const Bytes in = pattern(9);
    ASSERT_EQ(gst_harness_push(h.get(), bufferOf(in)), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h.get());
    EXPECT_EQ(bytesOf(out), expected(in, 2, 2, 3));
    gst_buffer_unref(out);

    // A new format: 8-bit at another rate; the mode stays and works on the new sample size.
    gst_harness_set_src_caps_str(h.get(), capsFor("U8", 2, 22050).c_str());
    EXPECT_EQ(channelMode->GetMode(&value), media::S_OK);
    EXPECT_EQ(value, 3u);
    ASSERT_EQ(gst_harness_push(h.get(), bufferOf(in)), GST_FLOW_OK);
    out = gst_harness_pull(h.get());
    EXPECT_EQ(bytesOf(out), expected(in, 2, 1, 3));
    gst_buffer_unref(out);

    // Mono: one channel reported, nothing changed.
    gst_harness_set_src_caps_str(h.get(), capsFor("S16LE", 1).c_str());
    ASSERT_EQ(gst_harness_push(h.get(), bufferOf(in)), GST_FLOW_OK);
    out = gst_harness_pull(h.get());
    EXPECT_EQ(bytesOf(out), in);
    gst_buffer_unref(out);
    EXPECT_EQ(channelMode->GetChannels(&value), media::S_OK);
    EXPECT_EQ(value, 1u);
}

TEST(ChannelModeElement, RefusesWhatIsNotEightOrSixteenBitInterleavedPcm) {
    // Each entry departs from the accepted 16-bit stereo caps in the sample format or in the
    // layout, and in nothing else.
    const char* refused[] = {
        "audio/x-raw,format=S24LE,layout=interleaved,rate=48000,channels=2",
        "audio/x-raw,format=S32LE,layout=interleaved,rate=48000,channels=2",
        "audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=2",
        "audio/x-raw,format=S16BE,layout=interleaved,rate=48000,channels=2",
        "audio/x-raw,format=S16LE,layout=non-interleaved,rate=48000,channels=2",
    };
    for (const char* caps : refused) {
        SCOPED_TRACE(caps);
        // A new element for each entry, so no earlier negotiation can influence the result.
        Harness h;
        gst_harness_set_src_caps_str(h.get(), caps);
        EXPECT_EQ(gst_harness_push(h.get(), bufferOf(pattern(16))), GST_FLOW_NOT_NEGOTIATED);
        uint32_t channels = 9;
        auto channelMode = h.query<media::IChannelMode>();
        EXPECT_EQ(channelMode->GetChannels(&channels), media::S_OK);
        // Refused caps must not leave a channel count behind; the interface still answers, with 0
        // as before negotiation.
        EXPECT_EQ(channels, 0u);
    }
}

TEST(ChannelModeElement, InterfacesByIdAnswerAsTheFilterDefinesThem) {
    Harness h;
    auto channelMode = h.query<media::IChannelMode>();
    ASSERT_TRUE(channelMode);
    ASSERT_EQ(channelMode->SetMode(2), media::S_OK);
    // The modes run from 0 to 4, so 5 is the first value out of range. Neither refused call may
    // disturb the 2 set before them.
    EXPECT_EQ(channelMode->SetMode(5), media::E_INVALIDARG);
    EXPECT_EQ(channelMode->SetMode(0xFFFFFFFFu), media::E_INVALIDARG);
    uint32_t mode = 0;
    EXPECT_EQ(channelMode->GetMode(&mode), media::S_OK);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(channelMode->GetMode(nullptr), media::E_POINTER);
    EXPECT_EQ(channelMode->GetChannels(nullptr), media::E_POINTER);

    auto pages = h.query<media::ISpecifyPropertyPages>();
    ASSERT_TRUE(pages);
    std::vector<media::GUID> ids;
    EXPECT_EQ(pages->GetPages(&ids), media::S_OK);
    EXPECT_EQ(ids, std::vector<media::GUID>{media::MakeGuid("5BA4A662-39A2-11D5-B4F8-00902751CABA")});
    EXPECT_EQ(pages->GetPages(nullptr), media::E_POINTER);

    auto persist = h.query<media::IPersistStream>();
    ASSERT_TRUE(persist);
    media::GUID clsid;
    EXPECT_EQ(persist->GetClassID(&clsid), media::S_OK);
    EXPECT_EQ(clsid, media::MakeGuid("5BA4A661-39A2-11D5-B4F8-00902751CABA"));
    uint64_t size = 0;
    EXPECT_EQ(persist->GetSizeMax(&size), media::S_OK);
    // The saved state is three numbers of 11 digits, each followed by a space: 3 * 12 = 36 UTF-16
    // units of two bytes, which makes 72.
    EXPECT_EQ(size, 72u);
    // The mode was changed above, yet the filter is not dirty: the mode does not count as unsaved
    // state.
    EXPECT_EQ(persist->IsDirty(), media::S_FALSE);
}

using MemoryStream = MemoryStreamOf<media::IByteStream>;

// Writes the low byte first and a zero high byte, which is correct for ASCII text only.
Bytes utf16(const std::string& text) {
    Bytes b;
    for (char c : text) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    return b;
}

TEST(ChannelModeElement, PersistStreamSavesTheFilterBytesAndLoadRefusesBadStreams) {
    Harness h;
    auto persist = h.query<media::IPersistStream>();
    ASSERT_TRUE(persist);
    MemoryStream saved;
    ASSERT_EQ(persist->Save(&saved, true), media::S_OK);
    const Bytes exact = utf16("00000000000 00000000010 00000000000 ");
    EXPECT_EQ(saved.bytes(), exact);

    MemoryStream again(exact);
    EXPECT_EQ(persist->Load(&again), media::S_OK);
    const media::HRESULT invalidFormat = media::MakeHResult(0x8004022F);
    // One byte short, 71 instead of 72, so the last UTF-16 unit is cut in half.
    MemoryStream truncated(Bytes(exact.begin(), exact.end() - 1));
    EXPECT_EQ(persist->Load(&truncated), invalidFormat);
    // Has the full length with one letter among the digits, so checking the size alone would not
    // refuse it.
    MemoryStream letters(utf16("00000000000 0000000001x 00000000000 "));
    EXPECT_EQ(persist->Load(&letters), invalidFormat);
    EXPECT_EQ(persist->Load(nullptr), media::E_POINTER);
    EXPECT_EQ(persist->Save(nullptr, false), media::E_POINTER);
    // Saving once more after the refused loads shows that none of them left a partly read state in
    // the filter.
    MemoryStream after;
    ASSERT_EQ(persist->Save(&after, false), media::S_OK);
    EXPECT_EQ(after.bytes(), exact) << "a refused stream changed the filter";
}

}  // namespace
