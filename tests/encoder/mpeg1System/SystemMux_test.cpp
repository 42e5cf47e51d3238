// The multiplexer shared by the MPEG-1 system stream and the MPEG-2 program stream, run on
// both formats with made-up elementary streams.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "encoder/mpeg1System/MuxDriver.h"
#include "encoder/mpeg1System/MuxStreamParser.h"
#include "encoder/mpeg1System/SyntheticStreams.h"
#include "mpeg1System/systemEncoder.h"
#include "mpeg2PS/PSEncoder.h"
#include "support/LogCapture.h"
#include "systemCalls/logfile.h"

using namespace quenmark;

using namespace muxtest;

namespace {

using StepFunction = uint32_t (*)(SystemMux&, const uint8_t*, uint32_t, const uint8_t*, uint32_t, bool, bool,
                                  FileHandle, uint32_t&, uint32_t&);

// What a test needs to run one format, together with the results expected for the reference case:
// default video and 63 audio frames.
struct Format {
    const char* name;
    const MuxSyntax& syntax;
    StepFunction step;
    bool mpeg2;
    uint32_t packSize;
    uint32_t muxRate;   // of the reference case
    uint64_t firstPts;  // first video PTS and first audio PTS of the reference case
    uint64_t firstDts;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Format& f, std::ostream* os) {
    *os << f.name;
}

const Format kFormats[] = {
    {"mpeg1", systemStreamSyntax(), systemEncoder, false, 2324, 10743, 55179, 52176},
    {"mpeg2", programStreamSyntax(), PSEncoder, true, 2327, 10757, 55140, 52137},
};

using testsupport::LogCapture;

// Coding type of the first picture whose start code begins in [from, to) of the video stream, or 0.
uint32_t firstPictureType(const Block& video, uint64_t from, uint64_t to) {
    // The start code has to begin before to, but the type is read from the sixth byte even if that
    // lies in the next packet. A header split across two packets therefore counts for the one
    // where it begins.
    for (uint64_t i = from; i < to && i + 6 <= video.size(); ++i) {
        if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0)
            return (video[i + 5] >> 3) & 7;
    }
    return 0;
}

// Each test gets a fresh multiplexer for its format. Tests that call run several times reuse it,
// and drive allocates and resets it before each run.
class SystemMuxTest : public ::testing::TestWithParam<Format> {
  protected:
    SystemMuxTest() : mux(GetParam().syntax) {}
    MuxRun run(const std::vector<Block>& video, const std::vector<Block>& audio) {
        return drive(mux, GetParam().step, video, audio);
    }
    SystemMux mux;
};

}  // namespace

TEST_P(SystemMuxTest, ReferenceCaseLayoutTimeStampsAndBytes) {
    const Format& f = GetParam();
    const auto video = makeVideo({});
    const auto audio = makeAudio({.frames = 63});
    const MuxRun r = run(video, audio);
    ASSERT_EQ(r.result, 1u);
    const Stream s = parse(r.output, f.mpeg2);
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(s.video, concat(video));
    EXPECT_EQ(s.audio, concat(audio));

    // One hand-over per pack; only the last one carries the end code as well.
    ASSERT_EQ(r.deliveries.size(), s.packs.size());
    for (size_t i = 0; i + 1 < r.deliveries.size(); ++i)
        ASSERT_EQ(r.deliveries[i], f.packSize) << i;
    // The four extra bytes are the end code, handed over together with the last pack.
    EXPECT_EQ(r.deliveries.back(), f.packSize + 4);
    EXPECT_EQ(mux.MuxRate(), f.muxRate);
    EXPECT_NEAR(mux.PackDuration(), 389.38, 0.01);

    // The two system header packs carry one stream entry each and padding.
    ASSERT_GE(s.packs.size(), 3u);
    const SystemHeader& v = s.packs[0].systemHeader;
    const SystemHeader& a = s.packs[1].systemHeader;
    ASSERT_TRUE(s.packs[0].hasSystemHeader && s.packs[1].hasSystemHeader);
    EXPECT_EQ(v.streamId, 0xE0);
    EXPECT_EQ(v.boundScale, 1u);
    // 230 * 1024 = 235520 bytes: the 229376 bytes of VBV buffer from the sequence header plus
    // 6144.
    EXPECT_EQ(v.sizeBound, 230u);
    EXPECT_EQ(v.audioBound, 0u);
    EXPECT_EQ(v.videoBound, 1u);
    EXPECT_EQ(v.rateBound, f.muxRate);
    EXPECT_EQ(a.streamId, 0xC0);
    EXPECT_EQ(a.boundScale, 0u);
    // Scale 0 counts in 128 bytes, so this is 4096 bytes.
    EXPECT_EQ(a.sizeBound, 32u);
    EXPECT_EQ(a.audioBound, 1u);
    EXPECT_EQ(a.videoBound, 0u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(s.packs[i].packets.size(), 1u);
        EXPECT_EQ(s.packs[i].packets[0].streamId, 0xBE);
    }

    // Packs it takes to fill the video decoder buffer: 235520 / 2294 = 102.67, cut to 102. 2294 is
    // the payload left in either format beside a PTS and DTS: 2324 - 12 - 6 - 2 - 10 or 2327 - 14
    // - 6 - 3 - 10.
    const uint32_t packsBeforeAudio = (229376 + 6144) / 2294;  // 102
    bool firstVideo = true, firstAudio = true;
    uint64_t videoPos = 0;
    for (size_t k = 0; k < s.packs.size(); ++k) {
        const Pack& pack = s.packs[k];
        EXPECT_EQ(pack.muxRate, f.muxRate);
        if (k >= 2) {
            EXPECT_FALSE(pack.hasSystemHeader) << k;
        }
        if (f.mpeg2) {
            // The five reserved bits are set and the stuffing length is 0.
            EXPECT_EQ(pack.lastHeaderByte, 0xF8);
        }
        // SCR = (30 + k) d
        const double scr = (30 + k) * mux.PackDuration();
        // Pack 0 already stands at 30 * 389.38, about 11681. The tolerance of one tick covers the
        // rounding to a whole SCR.
        EXPECT_NEAR(static_cast<double>(pack.scrBase), std::floor(scr), 1.0) << k;
        for (const Packet& p : pack.packets) {
            if (p.streamId == 0xC0) {
                EXPECT_GE(k, packsBeforeAudio);
                if (firstAudio) {
                    ASSERT_TRUE(p.hasPts);
                    // Audio and video have to start with the same PTS, so that both are presented
                    // together.
                    EXPECT_EQ(p.pts, f.firstPts);
                    firstAudio = false;
                }
                if (!f.mpeg2) {
                    EXPECT_TRUE(p.hasStd && p.stdScale == 0 && p.stdSize == 32);
                }
            }
            if (p.streamId != 0xE0) continue;
            if (!f.mpeg2) {
                EXPECT_TRUE(p.hasStd && p.stdScale == 1 && p.stdSize == 230);
            }
            // videoPos is where this packet's payload starts in the joined video stream, so the
            // range searched is exactly what the packet carries.
            const uint32_t type = firstPictureType(s.video, videoPos, videoPos + p.payloadSize);
            EXPECT_EQ(p.hasPts, type != 0) << "pack " << k;
            EXPECT_EQ(p.hasDts, type == 1 || type == 2) << "pack " << k;
            if (firstVideo) {
                EXPECT_EQ(p.pts, f.firstPts);
                EXPECT_EQ(p.dts, f.firstDts);
                firstVideo = false;
            }
            if (p.hasDts) {
                EXPECT_GT(p.pts, p.dts);
            }
            // Audio and padding packets have left the loop body by now, so the position advances
            // over video bytes only.
            videoPos += p.payloadSize;
        }
    }
    // Both flags must have been cleared; otherwise the stamp checks above would have passed
    // without ever running.
    EXPECT_FALSE(firstVideo);
    EXPECT_FALSE(firstAudio);
}

// The last packet of a stream may leave any number of bytes of its pack: a padding packet
// takes the rest when one fits, stuffing in the packet header otherwise.
TEST_P(SystemMuxTest, LastPacketsCompleteTheirPacks) {
    const Format& f = GetParam();
    // The high values leave from 20 bytes down to none of the 2294 payload bytes, and the audio
    // list from 21 down to none of 2299. That crosses the point where the six bytes of a padding
    // packet's start code and length no longer fit.
    const uint32_t videoRests[] = {1, 1000, 2274, 2275, 2280, 2286, 2287, 2288, 2293, 2294};
    const uint32_t audioRests[] = {1, 2, 1001, 2278, 2279, 2280, 2285, 2290, 2291, 2292, 2298, 2299};
    const size_t cases = std::max(std::size(videoRests), std::size(audioRests));
    for (size_t c = 0; c < cases; ++c) {
        // The shorter list starts again from its beginning, so the last two of the twelve cases
        // reuse the first two video rests.
        const uint32_t vn = videoRests[c % std::size(videoRests)];
        const uint32_t an = audioRests[c % std::size(audioRests)];
        VideoParams vp;
        const uint64_t base = concat(makeVideo(vp)).size();
        // Grows the last picture by 0 to 2293 bytes until the stream ends with the wanted rest. If
        // it ended with 2000 bytes and vn is 1, the picture grows by 295, which fills that packet
        // and puts one byte into the next.
        vp.lastPictureAdjust = static_cast<int32_t>((vn + 2294 - (base - 1) % 2294 - 1) % 2294);
        const auto video = makeVideo(vp);
        // Rests run from 1 to 2294 rather than from 0, because a completely filled last packet
        // counts as 2294.
        ASSERT_EQ((concat(video).size() - 1) % 2294 + 1, vn);

        // A shortened last frame (at least its header) gives the wanted rest.
        AudioParams ap{.frames = 63};
        // Adds whole 672-byte frames until the size needed for the last one is possible. For a
        // rest of 1 this stops at 69 frames: 68 * 672 = 45696, plus 285 gives 45981 = 20 * 2299 +
        // 1. A size of 0 must not pass, as makeAudio takes it to mean a whole frame.
        for (;; ++ap.frames) {
            const uint64_t full = uint64_t{672} * (ap.frames - 1);
            ap.lastFrameSize = static_cast<uint32_t>((an + 2299 - full % 2299) % 2299);
            if (ap.lastFrameSize >= 4 && ap.lastFrameSize <= 672) break;
        }
        const auto audio = makeAudio(ap);
        ASSERT_EQ((concat(audio).size() - 1) % 2299 + 1, an);

        SCOPED_TRACE("video rest " + std::to_string(vn) + ", audio rest " + std::to_string(an));
        const MuxRun r = run(video, audio);
        ASSERT_EQ(r.result, 1u);
        const Stream s = parse(r.output, f.mpeg2);
        ASSERT_TRUE(s.ok()) << s.error;
        EXPECT_EQ(s.video, concat(video));
        EXPECT_EQ(s.audio, concat(audio));
        for (size_t i = 0; i + 1 < r.deliveries.size(); ++i)
            ASSERT_EQ(r.deliveries[i], f.packSize);
        EXPECT_EQ(r.deliveries.back(), f.packSize + 4);
    }
}

// Pictures so small that far more than the ring's 128 fit into the decoder buffer: video waits
// until the decoder has taken some, and the stream stays whole.
TEST_P(SystemMuxTest, ManySmallPicturesWaitForRoomInThePictureRing) {
    const Format& f = GetParam();
    // With headers the 300 pictures come to about 20 KB, far below the 229376-byte buffer, so the
    // byte count never holds video back and the picture ring has to. The 420 audio frames last
    // about as long as the pictures, some 10 seconds.
    const auto video = makeVideo({.pictures = 300, .iSize = 60, .pSize = 60, .bSize = 60});
    const auto audio = makeAudio({.frames = 420});
    const MuxRun r = run(video, audio);
    ASSERT_EQ(r.result, 1u);
    const Stream s = parse(r.output, f.mpeg2);
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(s.video, concat(video));
    EXPECT_EQ(s.audio, concat(audio));
}

// One stream may end long before the other, even before audio may start.
TEST_P(SystemMuxTest, StreamsOfDifferentLengths) {
    const Format& f = GetParam();
    // In turn: audio ending almost at once, audio ending early, video ending long before 2.4
    // seconds of audio, and a single block of each.
    const std::pair<uint32_t, uint32_t> lengths[] = {{45, 3}, {45, 10}, {2, 100}, {1, 1}};
    for (const auto& [pictures, frames] : lengths) {
        SCOPED_TRACE(std::to_string(pictures) + " pictures, " + std::to_string(frames) + " frames");
        const auto video = makeVideo({.pictures = pictures});
        const auto audio = makeAudio({.frames = frames});
        const MuxRun r = run(video, audio);
        ASSERT_EQ(r.result, 1u);
        const Stream s = parse(r.output, f.mpeg2);
        ASSERT_TRUE(s.ok()) << s.error;
        EXPECT_EQ(s.video, concat(video));
        EXPECT_EQ(s.audio, concat(audio));
    }
}

// Each case spoils one property of otherwise good streams. The run must end with result 0, which
// sets it apart from the 99 that drive reports when the input runs out, and the log must contain
// the expected text.
TEST_P(SystemMuxTest, BadInputIsLoggedAndFails) {
    const Format& f = GetParam();
    struct Case {
        const char* expected;
        std::vector<Block> video;
        std::vector<Block> audio;
    };
    std::vector<Case> cases;
    const auto goodVideo = makeVideo({});
    const auto goodAudio = makeAudio({.frames = 63});

    cases.push_back(
        {"ERROR in chunkVideo: BUFFER = 0 ########(i=0)\r\n\r\n", makeVideo({.vbvDelay = 0}), goodAudio});
    cases.push_back(
        {"ERROR in checkVideo: Undefined picture rate code.\r\n", makeVideo({.rateCode = 0}), goodAudio});
    // The defined picture rate codes are 1 to 8, so 0 and 9 test both sides of the range.
    cases.push_back(
        {"ERROR in checkVideo: Undefined picture rate code.\r\n", makeVideo({.rateCode = 9}), goodAudio});
    {
        auto video = goodVideo;
        // The 60 bytes contain no start code and push the sequence header back from the beginning
        // of the first block.
        video[0].insert(video[0].begin(), 60, 0x11);
        cases.push_back(
            {"ERROR in checkVideo: Could not find sequence header in check buffer.\r\n", video, goodAudio});
    }
    {
        auto audio = goodAudio;
        audio[0].insert(audio[0].begin(), 20, 0x11);
        cases.push_back({"ERROR in checkAudio: Could not find audio frame header in check buffer.\r\n",
                         goodVideo, audio});
    }
    {
        auto audio = goodAudio;
        audio[10].resize(700, 0x22);  // the next frame header is 700 bytes on
        cases.push_back({"ERROR in chunkAudio: AAU Size Error: 700\r\n", goodVideo, audio});
    }
    {
        auto video = goodVideo;
        // One byte more than 2 MiB, which gives the 2097153 in the message.
        video[1].resize((2u << 20) + 1, 0x33);
        cases.push_back(
            {"Video block of 2097153 bytes does not fit into the input buffer", video, goodAudio});
    }
    {
        auto audio = goodAudio;
        audio[1].resize(41 * 1024, 0x33);
        cases.push_back({"Audio block of 41984 bytes does not fit into the input buffer", goodVideo, audio});
    }
    {
        // Many tiny audio blocks before a packet's worth has arrived: more than the ring holds.
        auto audio = goodAudio;
        // Eight bytes keep the frame header, so the audio check still finds it. With the 200
        // blocks added next, only 1608 bytes arrive, less than the 2299 of one packet, so the
        // number of waiting frames passes 128 before any can leave.
        audio[0].resize(8);
        audio.insert(audio.begin() + 1, 200, Block(8, 0x44));
        cases.push_back({"More than 128 audio frames wait in the buffer.", goodVideo, audio});
    }
    // Announces 400 kbit/s while the default pictures need about 3.1 Mbit/s, so they cannot arrive
    // by their decoding times.
    cases.push_back(
        {"ERROR in systemEncoder: Video buffer underflow", makeVideo({.bitRateField = 1000}), goodAudio});
    {
        // Data without picture start codes fills the buffer and never leaves it.
        std::vector<Block> video{goodVideo[0]};
        video[0].resize(20);  // sequence and GOP header only
        Block noPictures;
        // 400000 bytes are more than the decoder buffer holds, and filler writes no zero bytes, so
        // no picture start can appear by chance.
        filler(noPictures, 400000, 1);
        video.push_back(noPictures);
        cases.push_back({"Video buffer overflow", video, goodAudio});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LogCapture log;
        const MuxRun r = run(c.video, c.audio);
        EXPECT_EQ(r.result, 0u);
        EXPECT_NE(log.text().find(c.expected), std::string::npos) << log.text();
    }
    (void)f;
}

namespace {
// An output hook that reports failure, where collect returns 1 for success.
int refuse(void*, unsigned int, void*) {
    return 0;
}
}  // namespace

TEST_P(SystemMuxTest, OutputFailuresAndDiscardedOutput) {
    const Format& f = GetParam();
    const auto video = makeVideo({.pictures = 15});
    const auto audio = makeAudio({.frames = 21});
    {
        LogCapture log;
        ASSERT_TRUE(mux.Allocate());
        mux.Reset();
        mux.SetOutputHook(refuse, nullptr);
        uint32_t needVideo = 1, needAudio = 1;
        uint32_t result = 1;
        // Hands over a block of each stream at every step without looking at the need flags, since
        // the loop only has to reach the first output. The limit of 20 stays within the 21 audio
        // frames, and the 15 pictures are reused in turn.
        for (size_t i = 0; result && i < 20; ++i)
            result = f.step(mux, video[i % 15].data(), static_cast<uint32_t>(video[i % 15].size()),
                            audio[i].data(), static_cast<uint32_t>(audio[i].size()), false, false,
                            kInvalidFile, needVideo, needAudio);
        EXPECT_EQ(result, 0u);
        EXPECT_NE(log.text().find(std::string("ERROR in ") + f.syntax.Name() +
                                  ": Could not transmit output stream."),
                  std::string::npos);
    }
    {
        // Neither a hook nor a file: the packs are built and dropped.
        mux.Reset();
        mux.SetOutputHook(nullptr, nullptr);
        uint32_t needVideo = 1, needAudio = 1;
        size_t v = 0, a = 0;
        uint32_t result = 1;
        static const Block empty;
        // The guard turns a multiplexer that never finishes into a failed check instead of an
        // endless loop.
        for (int guard = 0; result && !mux.Finished() && guard < 1000; ++guard) {
            const Block& vb = needVideo && v < video.size() ? video[v++] : empty;
            const Block& ab = needAudio && a < audio.size() ? audio[a++] : empty;
            // A stream is reported as ended only together with an empty block after its last real
            // one, in keeping with how drive does it.
            result = f.step(mux, vb.data(), static_cast<uint32_t>(vb.size()), ab.data(),
                            static_cast<uint32_t>(ab.size()), v == video.size() && vb.empty(),
                            a == audio.size() && ab.empty(), kInvalidFile, needVideo, needAudio);
        }
        EXPECT_EQ(result, 1u);
        EXPECT_TRUE(mux.Finished());
        EXPECT_GT(mux.PacksWritten(), 100u);
    }
}

// Every clock wraps at 2^33 together: the stream's SCR and time stamps continue modulo 2^33.
TEST_P(SystemMuxTest, ClocksWrapAt33Bits) {
    const Format& f = GetParam();
    const auto video = makeVideo({});
    const auto audio = makeAudio({.frames = 63});
    const double wrap = SystemMux::kWrap;
    // The shift happens after the first step, when the stream is set up. The SCR starts near
    // 11681, so with 60000 ticks left before the wrap it passes zero at about pack 125.
    const MuxRun r = drive(mux, f.step, video, audio, [this, wrap] { mux.AdvanceClock(wrap - 60000); });
    ASSERT_EQ(r.result, 1u);
    const Stream s = parse(r.output, f.mpeg2);
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(s.video, concat(video));
    const uint64_t mask = (uint64_t{1} << 33) - 1;
    bool wrapped = false;
    for (size_t k = 1; k < s.packs.size(); ++k) {
        // The unsigned difference masked to 33 bits is right across the wrap too: from 2^33 - 100
        // to 289 it gives 389. Pack 1 is checked as well, so no pack may have been written before
        // the clock was moved.
        const uint64_t step = (s.packs[k].scrBase - s.packs[k - 1].scrBase) & mask;
        EXPECT_TRUE(step == 389 || step == 390) << k << ": " << step;
        if (s.packs[k].scrBase < s.packs[k - 1].scrBase) wrapped = true;
    }
    EXPECT_TRUE(wrapped);
    // The first stamps sit at the reference values moved by the same amount.
    uint64_t firstVideoDts = 0;
    // 0 stands for not found yet, so the first DTS that is not 0 is kept.
    for (const Pack& p : s.packs)
        for (const Packet& q : p.packets)
            if (q.streamId == 0xE0 && q.hasDts && firstVideoDts == 0) firstVideoDts = q.dts;
    // For MPEG-1 this is 52176 - 60000 modulo 2^33, or 2^33 - 7824: the first stamp still lies
    // before the wrap and later ones cross it.
    EXPECT_EQ(firstVideoDts, (f.firstDts + static_cast<uint64_t>(wrap - 60000)) & mask);
    // The decoding times in the picture stream stay one picture period apart across the wrap.
    uint64_t previous = 0;
    int stamped = 0;
    for (const Pack& p : s.packs) {
        for (const Packet& q : p.packets) {
            if (q.streamId != 0xE0 || !q.hasDts) continue;
            // The first stamp has no predecessor to compare with, so it only sets previous.
            if (stamped++) {
                const uint64_t step = (q.dts - previous) & mask;
                // B pictures carry no DTS, so the steps span 1, 3 or 5 periods in this coding
                // order: 3003, 9009 or, from the last P of a GOP to the next I, 15015. Up to 3
                // ticks of rounding are allowed.
                EXPECT_EQ(step % 3003 <= 3, true) << step;
                EXPECT_LT(step, 20000u);
            }
            previous = q.dts;
        }
    }
    // The multiplexer's own clock must be reduced as well, not just the values written to the
    // stream.
    EXPECT_LT(mux.Scr(), wrap);
}

// Runs each test once per row of kFormats. The row's name becomes part of the test name, so it may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SystemMuxTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });
