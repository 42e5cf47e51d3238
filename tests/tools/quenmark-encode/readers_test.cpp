// The driver's y4m and WAV readers on bytes in memory: strict headers, frames cut short, chunk
// sizes that the file cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "VideoFile.h"
#include "Y4mHeader.h"
#include "messages.h"
#include "readerTestSupport.h"

namespace {

using namespace encodeDriver;

// Collects the warnings of one test.
struct Warnings {
    // The sink captures this, so the object has to stay where it was built for as long as it is
    // installed. Each warning is stored as its full text, which lets a test check both the count
    // and the wording.
    Warnings() {
        setWarningSink([this](const std::string& w) { texts.push_back(w); });
    }
    // Replaces the sink before texts is destroyed; otherwise the next warning would be pushed into
    // a dead vector.
    ~Warnings() { setWarningSink({}); }
    std::vector<std::string> texts;
};

TEST(Y4mHeader, ParametersAreReadStrictly) {
    // The parser gets the text after the magic word, leading space included. The X parameter
    // carries nothing that is checked here, but it must not make the line fail.
    const Y4mHeader h = parseY4mParameters(" W352 H240 F30000:1001 It A10:11 C420mpeg2 XYSCSS=420JPEG");
    EXPECT_EQ(h.width, 352u);
    EXPECT_EQ(h.height, 240u);
    EXPECT_EQ(h.rateNumerator, 30000u);
    EXPECT_EQ(h.rateDenominator, 1001u);
    EXPECT_EQ(h.interlace, 't');
    // A missing F parameter is accepted and leaves the numerator at 0, whereas a written rate of
    // 0:1 is refused below.
    EXPECT_EQ(parseY4mParameters(" W16 H16").rateNumerator, 0u);
    for (const char* c : {"C420", "C420jpeg", "C420paldv", "C420mpeg2"})
        EXPECT_NO_THROW(parseY4mParameters(std::string(" W16 H16 ") + c)) << c;

    // Each entry breaks one rule. W4294967360 is 2^32 + 64, so a parser that cut the number to 32
    // bits would take it for a width of 64. The entries with only W or only H show that both sizes
    // are required.
    const char* refused[] = {
        " W64abc H16",
        " W4294967360 H16",
        " W0 H16",
        " W+16 H16",
        " W16 H-16",
        " W16",
        " H16",
        " W4097 H16",
        " W16 H16 F30",
        " W16 H16 F0:1",
        " W16 H16 F25:0",
        " W16 H16 F:1",
        " W16 H16 C420p10",
        " W16 H16 C422",
        " W16 H16 Cmono",
        " W16 H16 Ix",
        " W16 H16 Ipp",
    };
    for (const char* p : refused)
        EXPECT_THROW(parseY4mParameters(p), InputError) << p;
}

// Fills frame k with the letter 'a' + k, so the first byte of a frame read back tells which one it
// is. The header is passed without its newline.
std::string y4mFrames(const std::string& header, int frames, size_t frameBytes) {
    std::string s = header + "\n";
    for (int k = 0; k < frames; ++k)
        s += "FRAME\n" + std::string(frameBytes, char('a' + k));
    return s;
}

TEST(VideoFile, Y4mFramesAndTheirEnd) {
    // A 4:2:0 frame of 16x16 has 256 luma bytes and two chroma planes of 64, 384 in all.
    const size_t bytes = 16 * 16 * 3 / 2;
    // Shared by the blocks below, so the counts add up: none after the whole file, exactly one
    // after the file cut short.
    Warnings warnings;
    {
        MemoryFile m(y4mFrames("YUV4MPEG2 W16 H16 F25:1", 3, bytes));
        VideoFile v(m.get(), "m", true);
        ASSERT_TRUE(v.isY4m());
        EXPECT_EQ(v.frameBytes, bytes);
        std::vector<uint8_t> frame;
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(v.next(frame));
            EXPECT_EQ(frame[0], 'a' + k);
        }
        EXPECT_FALSE(v.next(frame));
    }
    EXPECT_TRUE(warnings.texts.empty());
    {
        // Frame parameters, then a last frame cut short.
        std::string s = y4mFrames("YUV4MPEG2 W16 H16", 1, bytes) + "FRAME Ixyz\n" + std::string(bytes, 'z');
        // Takes 10 bytes from the last frame's 384, which leaves the 374 the warning names. Frames
        // are counted from 0 there, so the second one is frame 1.
        s.resize(s.size() - 10);
        MemoryFile m(s);
        VideoFile v(m.get(), "m", true);
        std::vector<uint8_t> frame;
        EXPECT_TRUE(v.next(frame));
        EXPECT_FALSE(v.next(frame));
        ASSERT_EQ(warnings.texts.size(), 1u);
        EXPECT_EQ(warnings.texts[0], "m: frame 1 is cut short (374 of 384 bytes) and is left out");
    }
    {
        std::string s = y4mFrames("YUV4MPEG2 W16 H16", 2, bytes);
        // Turns the last marker into FRxME. The frame data holds just 'a' and 'b', so rfind cannot
        // land inside it. The first frame must still be delivered before the second call throws.
        s[s.rfind("FRAME") + 2] = 'x';
        MemoryFile m(s);
        VideoFile v(m.get(), "m", true);
        std::vector<uint8_t> frame;
        EXPECT_TRUE(v.next(frame));
        EXPECT_THROW(v.next(frame), InputError);
    }
    // In turn: a chroma format that is not 4:2:0, a header line without its newline, and a magic
    // word that runs on into another letter.
    for (const char* bad : {"YUV4MPEG2 W16 H16 C444\n", "YUV4MPEG2 W16 H16", "YUV4MPEG2X W16 H16\n"}) {
        MemoryFile m(bad);
        EXPECT_THROW(VideoFile(m.get(), "m", true), InputError) << bad;
    }
}

TEST(VideoFile, RawFramesKeepTheBytesReadLookingForTheMagic) {
    std::string s;
    for (int i = 0; i < 40; ++i)
        s += char(i);
    MemoryFile m(s);
    VideoFile v(m.get(), "raw", true);
    ASSERT_FALSE(v.isY4m());
    // Detecting the format has already taken bytes from the stream. Two frames of 20 use up the 40
    // bytes exactly, so losing or repeating one would shift the values checked below.
    v.setRawLayout(20, 0);
    std::vector<uint8_t> frame;
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(v.next(frame));
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(frame[size_t(i)], 20 * k + i);
    }
    EXPECT_FALSE(v.next(frame));
}

// Low byte first whatever the host's byte order: 64 becomes 40 00 00 00 in hex.
std::string le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
// The declared size is independent of the body, and no pad byte is added, so a test can state a
// length that is wrong.
std::string chunk(const char* id, const std::string& body, uint32_t size) {
    return std::string(id, 4) + le32(size) + body;
}
// The honest form: "odd" declares 3 bytes but takes up 4, because chunks start at even offsets.
std::string chunk(const char* id, const std::string& body) {
    return chunk(id, body, uint32_t(body.size())) + (body.size() % 2 ? std::string(1, '\0') : "");
}
// The length is given because the bytes contain zeros, at which a plain C string would end.
const std::string kPcm48k("\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0", 16);

// The header read from bytes, with the file's size known or not (a pipe).
WavFormat read(const std::string& bytes, bool sizeKnown) {
    // The first 12 bytes are consumed here because readWavHeader takes them as an argument and
    // goes on from the stream's position.
    MemoryFile m(bytes);
    uint8_t riff[12];
    EXPECT_EQ(std::fread(riff, 1, 12, m.get()), 12u);
    const WavFormat f = readWavHeader(m.get(), riff, sizeKnown ? m.size() : UINT64_MAX);
    std::fclose(m.get());
    return f;
}

TEST(WavHeader, FormatsAndChunks) {
    const std::string riff = "RIFF" + le32(0) + "WAVE";
    const std::string samples(64, '\x11');
    const WavFormat plain = read(riff + chunk("fmt ", kPcm48k) + chunk("data", samples), true);
    EXPECT_EQ(plain.rate, 48000u);
    EXPECT_EQ(plain.dataBytes, 64u);
    // An odd chunk before, padded; the extensible form with the PCM sub-format.
    std::string extensible = kPcm48k;
    extensible[0] = '\xfe';
    extensible[1] = '\xff';
    extensible += std::string("\x16\0\x10\0\x03\0\0\0\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 24);
    EXPECT_EQ(
        read(riff + chunk("LIST", "odd") + chunk("fmt ", extensible) + chunk("data", samples), true).rate,
        48000u);
    // Streamed: the placeholder length reads to the end.
    EXPECT_EQ(read(riff + chunk("fmt ", kPcm48k) + chunk("data", samples, 0xFFFFFFFF), false).dataBytes,
              UINT64_MAX);
}

TEST(WavHeader, SizesTheFileCannotHoldAreRefusedBeforeAnyAllocation) {
    const std::string riff = "RIFF" + le32(0) + "WAVE";
    // The huge sizes sit near the 32-bit limit: 0xFFFFFFFF is odd, and adding its pad byte in 32
    // bits would give 0.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"fmt of 0xFFFFFFFF bytes", riff + chunk("fmt ", kPcm48k, 0xFFFFFFFF) + chunk("data", "")},
        {"fmt of 0x7FFFFFF0 bytes", riff + chunk("fmt ", kPcm48k, 0x7FFFFFF0) + chunk("data", "")},
        {"fmt of 0xFFFFFFFE bytes", riff + chunk("fmt ", kPcm48k, 0xFFFFFFFE)},
        {"other chunk past the end", riff + chunk("junk", "abcd", 0xFFFFFFF0)},
        {"short fmt", riff + chunk("fmt ", kPcm48k.substr(0, 14))},
        {"data before fmt", riff + chunk("data", "abcd") + chunk("fmt ", kPcm48k)},
        {"no data", riff + chunk("fmt ", kPcm48k)},
        {"mono", riff + chunk("fmt ", std::string(kPcm48k).replace(2, 1, "\x01")) + chunk("data", "")},
        {"not WAVE", "RIFF" + le32(0) + "AVI " + chunk("data", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes must be refused with the size unknown too, so the check cannot rest on
        // the file's size alone.
        EXPECT_THROW(read(c.bytes, true), InputError);
        EXPECT_THROW(read(c.bytes, false), InputError);
    }
    // A data chunk longer than the file is read to its end, with a warning.
    Warnings warnings;
    // dataBytes keeps the declared 1000 although 4 bytes follow.
    EXPECT_EQ(read(riff + chunk("fmt ", kPcm48k) + chunk("data", "abcd", 1000), true).dataBytes, 1000u);
    EXPECT_EQ(warnings.texts.size(), 1u);
}

}  // namespace
