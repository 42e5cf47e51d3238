// The system stage on real elementary streams (constant bit rate video and Layer II audio made
// by ffmpeg), judged by psreport, extract_mpeg2, ffmpeg and ffprobe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CEncodeSystem/CEncodeSystem.h"
#include "clock/Clock.h"
#include "encoder/mpeg1System/MuxStreamParser.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace quenmark;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes readFile(const fs::path& p) {
    return testsupport::readBytes(p);
}

using testsupport::run;

// Cuts a video elementary stream into pictures, each with the headers before it.
std::vector<Bytes> cutPictures(const Bytes& es) {
    // Where each block begins. A block runs to the start of the next, so the blocks joined
    // together give the stream back unchanged.
    std::vector<size_t> starts;
    bool headerPending = false;
    size_t headerPos = 0;
    // Looks for start codes 00 00 01 xx. Writing the bound as i + 4 <= size avoids a subtraction
    // that would wrap on a short stream.
    for (size_t i = 0; i + 4 <= es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const uint8_t code = es[i + 3];
        // A sequence header (B3) or group header (B8) belongs to the picture after it. Only the
        // first one since the last picture is kept: with B3 at 0, B8 at 30 and the picture at 40,
        // the block starts at 0.
        if ((code == 0xB3 || code == 0xB8) && !headerPending) {
            headerPending = true;
            headerPos = i;
        } else if (code == 0x00) {
            // The first block starts at 0 whatever precedes the picture, so no leading bytes are
            // lost. A picture without headers starts at its own code.
            starts.push_back(starts.empty() ? 0 : headerPending ? headerPos : i);
            headerPending = false;
        }
    }
    std::vector<Bytes> blocks;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : es.size();
        blocks.emplace_back(es.begin() + starts[k], es.begin() + end);
    }
    return blocks;
}

// Cuts a Layer II stream into frames by their headers.
std::vector<Bytes> cutFrames(const Bytes& mp2) {
    // Bit rates in kbit/s by the header's four-bit index. The zeros at both ends stand for indexes
    // that give no usable frame length.
    static const int rates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const int sampling[4] = {44100, 48000, 32000, 0};
    std::vector<Bytes> frames;
    size_t pos = 0;
    // Accepts the sync bits with MPEG-1 and Layer II; the mask leaves out the lowest bit, which
    // tells whether a checksum follows.
    while (pos + 4 <= mp2.size() && mp2[pos] == 0xFF && (mp2[pos + 1] & 0xFE) == 0xFC) {
        const int rate = rates[mp2[pos + 2] >> 4];
        const int fs = sampling[(mp2[pos + 2] >> 2) & 3];
        // Stopping here leaves pos short of the end, which the check after the loop reports.
        if (!rate || !fs) break;
        // A frame holds 1152 samples, hence 144 * bit rate / sampling rate bytes plus the padding
        // bit: 144000 * 224 / 48000 = 672 for the audio made below.
        const size_t size = 144000 * rate / fs + ((mp2[pos + 2] >> 1) & 1);
        const size_t end = std::min(mp2.size(), pos + size);
        frames.emplace_back(mp2.begin() + pos, mp2.begin() + end);
        pos = end;
    }
    EXPECT_EQ(pos, mp2.size()) << "audio fixture is not whole Layer II frames";
    return frames;
}

struct Collected {
    Bytes bytes;
};

// Output hook for CEncodeSystem; user is the Collected passed to SetOutputHook. It copies the
// bytes, so nothing here points into the stage's buffer afterwards.
int collect(void* data, unsigned int length, void* user) {
    auto* c = static_cast<Collected*>(user);
    const auto* p = static_cast<const uint8_t*>(data);
    c->bytes.insert(c->bytes.end(), p, p + length);
    return 1;
}

class MuxEndToEnd : public ::testing::Test {
  protected:
    // The equal minimum and maximum rates and the buffer of 1835008 bits are what the figures in
    // judge rest on, so change them together. Two B pictures between the others give judge its
    // pictures without a DTS.
    fs::path makeVideo(const char* codec, double seconds) {
        const fs::path p = dir / (std::string(codec) + ".es");
        const std::string cmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 -t " +
            std::to_string(seconds) + " -c:v " + codec +
            " -g 15 -bf 2 -b:v 4M -minrate 4M -maxrate 4M -bufsize 1835008 -f " +
            (std::string(codec) == "mpeg2video" ? "mpeg2video" : "mpeg1video") + " " + p.string();
        EXPECT_EQ(run(cmd).status, 0) << cmd;
        return p;
    }
    fs::path makeAudio(double seconds) {
        const fs::path p = dir / "audio.mp2";
        const std::string cmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
            std::to_string(seconds) + " -c:a mp2 -b:a 224k -ar 48000 -f mp2 " + p.string();
        EXPECT_EQ(run(cmd).status, 0) << cmd;
        return p;
    }

    // Feeds both streams through the stage; true when it ends in state 2.
    bool multiplex(uint32_t standard, const fs::path& video, const fs::path& audio, const fs::path& out,
                   Collected* hook = nullptr) {
        // A new stage for each call, so no state passes from one run to the next. The hook is set
        // before the loop starts and so gets the output from its beginning.
        CEncodeSystem stage;
        if (hook) stage.SetOutputHook(collect, hook);
        if (!stage.SetConfiguration(out.c_str(), standard, 0, 0) || !stage.StartLoop()) return false;
        auto push = [&stage](const std::vector<Bytes>& blocks, uint32_t input) {
            for (const Bytes& b : blocks) {
                // Each block goes over in its own malloc'ed copy, which is not freed here after
                // the push.
                void* copy = std::malloc(b.size());
                std::memcpy(copy, b.data(), b.size());
                stage.PushInputData(copy, static_cast<uint32_t>(b.size()), input);
            }
            // Each input needs its own end mark, a null block of length 0.
            stage.PushInputData(nullptr, 0, input);
        };
        // All the video is pushed before the first audio frame, on this one thread. The stage must
        // therefore take the whole video without waiting for audio, or this would hang.
        push(cutPictures(readFile(video)), 0);
        push(cutFrames(readFile(audio)), 1);
        // Not running is not enough, as a stage may also stop on failure; the state must say
        // finished. The time limit turns a hang into a failed test.
        return testsupport::pollFor([&] { return !stage.IsRunning(); }, std::chrono::seconds(30)) &&
               stage.State() == STATE_FINISHED;
    }

    // Checks the file from the outside in: pack layout, time stamps, then the streams taken out
    // again. It returns void because the ASSERT macros need that, and a failed one leaves judge
    // but not its caller.
    void judge(uint32_t standard, const fs::path& videoEs, const fs::path& audioEs, const fs::path& out);

    // Must stay above dir, which is initialised from it.
    testsupport::TempDir temp;
    fs::path dir = temp.path();
};

// Time stamps are in ticks of 90 kHz and the mux rate is in units of 50 bytes per second. In both
// cases PTS and DTS differ by 3003 ticks, one picture at 30000/1001 per second.
struct Expected {
    uint32_t packSize;
    uint32_t muxRate;
    uint64_t firstPts;
    uint64_t firstDts;
};

void MuxEndToEnd::judge(uint32_t standard, const fs::path& videoEs, const fs::path& audioEs,
                        const fs::path& out) {
    const Expected e =
        standard == 1 ? Expected{2324, 10743, 55179, 52176} : Expected{2327, 10757, 55140, 52137};
    const Bytes stream = readFile(out);
    // Also keeps size() - 4 and end() - 4 below from going past the start of an empty or tiny
    // file.
    ASSERT_GT(stream.size(), 100000u);

    // Every pack but the last has the pack size; the file ends with the end code.
    EXPECT_EQ((stream.size() - 4) % e.packSize, 0u);
    EXPECT_TRUE(std::equal(stream.end() - 4, stream.end(), Bytes{0, 0, 1, 0xB9}.begin()));
    const muxtest::Stream s = muxtest::parse(stream, standard == 2);
    ASSERT_TRUE(s.ok()) << s.error;

    // psreport: pack headers only at multiples of the pack size with our mux rate, system
    // headers only in the first two packs, and no complaint.
    const auto psreport = run("psreport -v " + out.string() + " 2>&1");
    // The command joins stderr to stdout, so complaints are among the lines searched below.
    const std::string& report = psreport.output;
    ASSERT_EQ(psreport.status, 0) << report.substr(0, 2000);
    size_t packs = 0, systemHeaders = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // "<offset>: Pack header: SCR ... mux rate <rate>" and "<offset>: System header"
        const size_t colon = line.find(": ");
        // Expects an offset of exactly eight digits, as in "00002324: Pack header: ". On a line
        // without ": " this is false, and the compare calls, which would throw on npos, are not
        // reached.
        const bool numbered = colon == 8 && line.find_first_not_of("0123456789") == 8;
        if (numbered && line.compare(colon, 15, ": Pack header: ") == 0) {
            const uint64_t offset = std::stoull(line.substr(0, 8));
            EXPECT_EQ(offset % e.packSize, 0u) << line;
            const size_t rate = line.find("mux rate ");
            ASSERT_NE(rate, std::string::npos) << line;
            EXPECT_EQ(std::stoul(line.substr(rate + 9)), e.muxRate) << line;
            ++packs;
        } else if (numbered && line.compare(colon, 15, ": System header") == 0) {
            EXPECT_LT(std::stoull(line.substr(0, 8)), 2u * e.packSize) << line;
            ++systemHeaders;
        }
        // Leaving out the first letter matches both "Error" and "error", "Warning" and "warning".
        const bool complaint =
            line.find("rror") != std::string::npos || line.find("arning") != std::string::npos;
        EXPECT_FALSE(complaint) << line;
    }
    // With the offsets checked above, this count also shows that no pack boundary lacks its
    // header.
    EXPECT_EQ(packs, (stream.size() - 4) / e.packSize);
    EXPECT_EQ(systemHeaders, 2u);

    // The figures of the reference case: first time stamps, no audio before pack 102, and
    // a PTS without DTS on B pictures.
    const uint32_t packsBeforeAudio = (1835008 / 8 + 6144) / 2294;
    bool firstVideo = true, firstAudio = true;
    // Where the current packet's payload begins in s.video, which holds the video payloads joined
    // in order.
    uint64_t videoPos = 0;
    int bPackets = 0;
    for (size_t k = 0; k < s.packs.size(); ++k) {
        for (const muxtest::Packet& p : s.packs[k].packets) {
            if (p.streamId == 0xC0) {
                // The bound is (229376 + 6144) / 2294 = 102, where 229376 bytes is the video
                // buffer set in makeVideo. With k counted from 0, packs 0 to 101 must be free of
                // audio.
                EXPECT_GE(k, packsBeforeAudio);
                if (firstAudio) {
                    // The same figure is expected of the first video packet, so both streams start
                    // together.
                    EXPECT_EQ(p.pts, e.firstPts);
                }
                firstAudio = false;
            } else if (p.streamId == 0xE0) {
                if (firstVideo) {
                    EXPECT_EQ(p.pts, e.firstPts);
                    EXPECT_EQ(p.dts, e.firstDts);
                }
                firstVideo = false;
                // Finds the first picture start code that begins in this packet; its last bytes
                // may lie in the next one, so the bound is the whole stream. The search stops
                // there because a packet's time stamps belong to the first picture starting in it.
                for (uint64_t i = videoPos; i < videoPos + p.payloadSize; ++i) {
                    const Bytes& v = s.video;
                    if (i + 6 > v.size() || v[i] || v[i + 1] || v[i + 2] != 1 || v[i + 3]) continue;
                    // The picture type follows ten bits of temporal reference, so it sits in bits
                    // 5 to 3 of the sixth byte: 0x18 gives 3, a B picture.
                    const uint32_t type = (v[i + 5] >> 3) & 7;
                    EXPECT_TRUE(p.hasPts);
                    // A B picture is decoded and shown at the same moment, so its PTS is enough.
                    // The others wait for reordering and need both stamps.
                    EXPECT_EQ(p.hasDts, type != 3);
                    if (type == 3) ++bPackets;
                    break;
                }
                videoPos += p.payloadSize;
            }
        }
    }
    // Without this the rule for B pictures could pass on a stream that has none.
    EXPECT_GT(bPackets, 0);

    // Every byte survives a demultiplexer nobody here wrote.
    const fs::path videoBack = dir / "video.back";
    const fs::path audioBack = dir / "audio.back";
    ASSERT_EQ(run("extract_mpeg2 " + out.string() + " > " + videoBack.string()).status, 0);
    EXPECT_EQ(run("cmp " + videoBack.string() + " " + videoEs.string()).status, 0);
    // With -c copy the audio is not coded again, so the cmp below can ask for identical bytes.
    ASSERT_EQ(run("ffmpeg -nostdin -v error -y -i " + out.string() + " -map 0:a -c copy -f mp2 " +
                  audioBack.string())
                  .status,
              0);
    EXPECT_EQ(run("cmp " + audioBack.string() + " " + audioEs.string()).status, 0);

    // ffmpeg decodes the whole stream without a word; ffprobe sees one video and one audio stream.
    const auto decode = run("ffmpeg -nostdin -v error -i " + out.string() + " -f null - 2>&1");
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.output, "");
    const auto probe =
        run("ffprobe -v error -show_entries format=format_name:stream=codec_type -of default=nw=1 " +
            out.string());
    EXPECT_EQ(probe.status, 0);
    // Comparing the full text also rules out any further stream.
    EXPECT_EQ(probe.output, "codec_type=video\ncodec_type=audio\nformat_name=mpeg\n");
}

}  // namespace

TEST_F(MuxEndToEnd, Mpeg1SystemStream) {
    const fs::path video = makeVideo("mpeg1video", 10);
    const fs::path audio = makeAudio(10);
    const fs::path out = dir / "out1.mpg";
    ASSERT_TRUE(multiplex(1, video, audio, out));
    judge(1, video, audio, out);
}

// Same course as the MPEG-1 test, but the coder, the parser mode and the expected figures change
// with the standard.
TEST_F(MuxEndToEnd, Mpeg2ProgramStream) {
    const fs::path video = makeVideo("mpeg2video", 10);
    const fs::path audio = makeAudio(10);
    const fs::path out = dir / "out2.mpg";
    ASSERT_TRUE(multiplex(2, video, audio, out));
    judge(2, video, audio, out);
}

// With an output hook and an output path the file is created and stays empty; the hook gets
// the stream that the file would have held.
TEST_F(MuxEndToEnd, HookTakesTheStreamAndTheFileStaysEmpty) {
    // Two seconds are enough, as the two runs are compared with each other and not with judge's
    // figures.
    const fs::path video = makeVideo("mpeg2video", 2);
    const fs::path audio = makeAudio(2);
    const fs::path toFile = dir / "file.mpg";
    const fs::path withHook = dir / "hook.mpg";
    ASSERT_TRUE(multiplex(2, video, audio, toFile));
    Collected hook;
    ASSERT_TRUE(multiplex(2, video, audio, withHook, &hook));
    EXPECT_TRUE(fs::exists(withHook));
    EXPECT_EQ(fs::file_size(withHook), 0u);
    // Holds only while the stage's output depends on its input alone, and not on timing or on the
    // output path.
    EXPECT_EQ(hook.bytes, readFile(toFile));
}
