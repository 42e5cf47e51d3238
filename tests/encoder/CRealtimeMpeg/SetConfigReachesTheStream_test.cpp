// Every option of the configuration call reaches the code that uses it: a whole run of the real
// stages with one option changed shows in the stream what that option means, and the run without
// the change does not. A value stored but never read fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "CRealtimeMpeg/CRealtimeMpeg.h"
#include "StreamCheck.h"
#include "platform/MessageRecorder.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

constexpr uint32_t kI420 = 0x30323449, kYV12 = 0x32315659, kYUY2 = 0x32595559;

// The fifteen values of the call, a 352 x 240 MPEG-2 video elementary stream by default.
struct Params {
    uint32_t mpegStandard = 2, streamType = 2, videoLines = 525, pictureWidth = 352, pictureHeight = 240,
             inputFourcc = kI420, videoBitRate = 1500000, audioBitRate = 224000, audioSamplingRate = 48000,
             dctMode = 0, fixedQuantiser = 0, searchMethod = 2, searchParameter = 4, doubleLine = 0,
             fdctMode = 0;
};

// How the pushed frames are laid out; the same picture content in each.
enum class Layout { I420, YV12, YUY2 };

// A blocky random texture that moves 4 pixels to the right per frame: not periodic, so a search
// finds the true motion (12 pixels between anchors, beyond the range of f_code 1).
uint8_t texture(int x, int y, int frame, uint32_t seed) {
    uint32_t v = static_cast<uint32_t>((x - 4 * frame) >> 1) * 0x9E3779B1u ^
                 static_cast<uint32_t>(y >> 1) * 0x85EBCA77u ^ seed;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return static_cast<uint8_t>(64 + (v & 127));
}

std::vector<uint8_t> frame(const Params& p, Layout layout, int n) {
    const int w = static_cast<int>(p.pictureWidth), h = static_cast<int>(p.pictureHeight);
    std::vector<uint8_t> out;
    if (layout == Layout::YUY2) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                out.push_back(texture(x, y, n, 0));
                out.push_back(texture(x, y, n, 1));
                out.push_back(texture(x + 1, y, n, 0));
                out.push_back(texture(x, y, n, 2));
            }
        return out;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(texture(x, y, n, 0));
    for (uint32_t seed : layout == Layout::I420 ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{2, 1})
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2)
                out.push_back(texture(x, y, n, seed));
    return out;
}

struct Coded {
    std::string bytes;
    StreamReport report;
};

// The state the run ended in, as the end callback gives it.
struct EndWait {
    testsupport::Waitable changes;
    int state = -1;
};

void onEnd(int state, void* user) {
    auto* wait = static_cast<EndWait*>(user);
    wait->changes.change([&] { wait->state = state; });
}

constexpr int kFrames = 10;

// One whole run through the real stages, written to `path`; the stream as written.
Coded encode(CRealtimeMpeg& top, const Params& p, Layout layout, const std::string& path) {
    EXPECT_EQ(top.SetConfig(p.mpegStandard, p.streamType, p.videoLines, p.pictureWidth, p.pictureHeight,
                            p.inputFourcc, p.videoBitRate, p.audioBitRate, p.audioSamplingRate, p.dctMode,
                            p.fixedQuantiser, p.searchMethod, p.searchParameter, p.doubleLine, p.fdctMode),
              1u);
    top.SetFilenames(path.c_str(), (path + ".log").c_str());
    EndWait wait;
    top.SetCallbackOnEnd(onEnd, &wait);
    if (top.StartLoop() != 1) {
        ADD_FAILURE() << "the run did not start";
        return {};
    }
    std::thread audio;
    if (p.streamType != 2)
        audio = std::thread([&] {
            // A little more sound than pictures, in blocks of one Layer II frame.
            std::vector<int16_t> pcm(2 * 1152);
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = static_cast<int16_t>((i * 2654435761u) >> 20);
            const uint32_t blocks = p.audioSamplingRate * (kFrames + 3) / 30 / 1152;
            for (uint32_t b = 0; b < blocks; ++b)
                top.PushAudioData(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
            top.PushAudioData(nullptr, 0);
        });
    if (p.streamType != 3) {
        for (int n = 0; n < kFrames; ++n) {
            std::vector<uint8_t> f = frame(p, layout, n);
            top.PushVideoData(f.data(), static_cast<uint32_t>(f.size()), static_cast<uint32_t>(n));
        }
        top.PushVideoData(nullptr, 0, 0);
    }
    if (audio.joinable()) audio.join();
    EXPECT_TRUE(wait.changes.waitFor([&] { return wait.state >= 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(wait.changes.read([&] { return wait.state; }), STATE_FINISHED)
        << testsupport::readFile(path + ".log");
    top.StopAndWait();
    Coded run;
    run.bytes = testsupport::readFile(path);
    if (p.streamType != 3)
        run.report =
            checkStream(std::span(reinterpret_cast<const uint8_t*>(run.bytes.data()), run.bytes.size()));
    return run;
}

// Scan positions of the 8x8 zigzag inside the 4x4 low-frequency corner.
bool inCorner(int position) {
    static constexpr int kCorner[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};
    return std::find(std::begin(kCorner), std::end(kCorner), position) != std::end(kCorner);
}

uint64_t levelsOutsideCorner(const Coded& r) {
    uint64_t n = 0;
    for (int position = 0; position < 64; ++position)
        if (!inCorner(position)) n += r.report.levelsAtScanPosition[position];
    return n;
}

// The largest f_code of a direction that some macroblock of a predicted picture used.
int largestFCode(const Coded& r) {
    int largest = 0;
    for (const PictureReport& picture : r.report.pictures)
        for (int s = 0; s < 2; ++s)
            if (picture.directionUsed[s]) {
                const int vertical = picture.fCode[s][1] == 15 ? 0 : picture.fCode[s][1];  // 15: MPEG-1
                largest = std::max({largest, picture.fCode[s][0], vertical});
            }
    return largest;
}

// quantiser_scale_code of every slice of a video elementary stream.
std::vector<int> sliceQuantisers(const Coded& r) {
    std::vector<int> q;
    const std::string& s = r.bytes;
    for (size_t i = 0; i + 4 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && uint8_t(s[i + 3]) >= 0x01 &&
            uint8_t(s[i + 3]) <= 0xAF)
            q.push_back(uint8_t(s[i + 4]) >> 3);
    return q;
}

// The first Layer II header of an audio elementary stream: bitrate_index and sampling_frequency.
struct AudioHeader {
    int bitRateIndex = -1, samplingIndex = -1;
};
AudioHeader audioHeader(const Coded& r) {
    const std::string& s = r.bytes;
    if (s.size() < 3 || uint8_t(s[0]) != 0xFF || (uint8_t(s[1]) & 0xFE) != 0xFC) return {};
    return {uint8_t(s[2]) >> 4, (uint8_t(s[2]) >> 2) & 3};
}

class SetConfigReaches : public ::testing::Test {
  protected:
    void TearDown() override { CRealtimeMpeg::ClearCallbacks(); }
    platform::MessageRecorder boxes;
    testsupport::TempDir temp;
    CRealtimeMpeg top;
};

TEST_F(SetConfigReaches, EveryOptionChangesTheStreamAsItSays) {
    using Change = std::function<void(Params&, Layout&)>;
    const Change none = [](Params&, Layout&) {};
    struct Case {
        const char* what;
        Change base;                              // the run the changed one is held against
        Change changed;                           // base plus the one option
        std::function<bool(const Coded&)> shows;  // null: both streams must be the same
    };
    const Coded defaults = [&] {
        Layout l = Layout::I420;
        return encode(top, Params{}, l, temp.file("defaults.mpg"));
    }();
    const Case cases[] = {
        {"mpegStandard 1", none, [](Params& p, Layout&) { p.mpegStandard = 1; },
         [](const Coded& r) { return r.report.mpegStandard == 1; }},
        {"streamType 1", none, [](Params& p, Layout&) { p.streamType = 1; },
         [](const Coded& r) { return r.report.systemStream; }},
        {"streamType 3", none, [](Params& p, Layout&) { p.streamType = 3; },
         [](const Coded& r) {
             return audioHeader(r).bitRateIndex == 11 && audioHeader(r).samplingIndex == 1;
         }},
        {"videoLines 625", none, [](Params& p, Layout&) { p.videoLines = 625; },
         [](const Coded& r) { return r.report.frameRateCode == 3; }},
        {"pictureWidth 320", none, [](Params& p, Layout&) { p.pictureWidth = 320; },
         [](const Coded& r) { return r.report.width == 320; }},
        {"pictureHeight 224", none, [](Params& p, Layout&) { p.pictureHeight = 224; },
         [](const Coded& r) { return r.report.height == 224; }},
        {"inputFourcc YV12 reads the planes in YV12 order", none,
         [](Params& p, Layout&) { p.inputFourcc = kYV12; },
         [&](const Coded& r) { return r.bytes != defaults.bytes; }},
        {"inputFourcc YV12 of a YV12 frame is the I420 picture", none,
         [](Params& p, Layout& l) { p.inputFourcc = kYV12, l = Layout::YV12; }, nullptr},
        {"videoBitRate 4000000", none, [](Params& p, Layout&) { p.videoBitRate = 4000000; },
         [](const Coded& r) { return r.report.bitRate == 4000000 && r.report.vbvBufferSize == 1835008; }},
        {"audioBitRate 128000", [](Params& p, Layout&) { p.streamType = 3; },
         [](Params& p, Layout&) { p.streamType = 3, p.audioBitRate = 128000; },
         [](const Coded& r) { return audioHeader(r).bitRateIndex == 8; }},
        {"audioSamplingRate 44100", [](Params& p, Layout&) { p.streamType = 3; },
         [](Params& p, Layout&) { p.streamType = 3, p.audioSamplingRate = 44100; },
         [](const Coded& r) { return audioHeader(r).samplingIndex == 0; }},
        {"dctMode 1 codes the picture at twice its size", none, [](Params& p, Layout&) { p.dctMode = 1; },
         [](const Coded& r) { return r.report.width == 704 && r.report.height == 480; }},
        {"dctMode 1 with MPEG-1 stays 8x8 coding", [](Params& p, Layout&) { p.mpegStandard = 1; },
         [](Params& p, Layout&) { p.mpegStandard = 1, p.dctMode = 1; }, nullptr},
        {"fixedQuantiser 5", none, [](Params& p, Layout&) { p.fixedQuantiser = 5; },
         [](const Coded& r) {
             const auto q = sliceQuantisers(r);
             return !q.empty() && std::all_of(q.begin(), q.end(), [](int v) { return v == 5; });
         }},
        {"searchMethod 0 codes zero vectors", none, [](Params& p, Layout&) { p.searchMethod = 0; },
         [](const Coded& r) { return largestFCode(r) <= 1; }},
        {"searchParameter 16 widens the full search",
         [](Params& p, Layout&) { p.searchMethod = 1, p.searchParameter = 0; },
         [](Params& p, Layout&) { p.searchMethod = 1, p.searchParameter = 16; },
         [](const Coded& r) { return largestFCode(r) > 1; }},
        {"doubleLine 1 doubles the lines",
         [](Params& p, Layout& l) { p.inputFourcc = kYUY2, p.pictureHeight = 112, l = Layout::YUY2; },
         [](Params& p, Layout& l) {
             p.inputFourcc = kYUY2, p.pictureHeight = 112, p.doubleLine = 1, l = Layout::YUY2;
         },
         [](const Coded& r) { return r.report.height == 224; }},
        {"fdctMode 1 codes only the 4x4 corner", none, [](Params& p, Layout&) { p.fdctMode = 1; },
         [](const Coded& r) { return levelsOutsideCorner(r) == 0 && r.report.levelsAtScanPosition[1] > 0; }},
        {"fdctMode 1 in MPEG-1", [](Params& p, Layout&) { p.mpegStandard = 1; },
         [](Params& p, Layout&) { p.mpegStandard = 1, p.fdctMode = 1; },
         [](const Coded& r) { return levelsOutsideCorner(r) == 0 && r.report.levelsAtScanPosition[1] > 0; }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(index++);
        Params bp, cp;
        Layout bl = Layout::I420, cl = Layout::I420;
        c.base(bp, bl);
        c.changed(cp, cl);
        const Coded base = encode(top, bp, bl, temp.file(name + "_base.mpg"));
        const Coded changed = encode(top, cp, cl, temp.file(name + "_changed.mpg"));
        ASSERT_FALSE(base.bytes.empty());
        ASSERT_FALSE(changed.bytes.empty());
        if (cp.streamType != 3) {
            EXPECT_TRUE(changed.report.ok()) << formatReport(changed.report, false);
        }
        if (!c.shows) {
            EXPECT_EQ(changed.bytes, base.bytes);
            continue;
        }
        EXPECT_TRUE(c.shows(changed));
        EXPECT_FALSE(c.shows(base));
    }
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.texts()[0];
}

// fdctMode is library-wide and read by the coder: a run after a change codes with the new pair,
// and going back gives the first stream again, in both standards.
TEST_F(SetConfigReaches, AnFdctModeChangeBetweenRunsTakesEffect) {
    for (uint32_t mpeg : {2u, 1u}) {
        SCOPED_TRACE(mpeg);
        Params p;
        p.mpegStandard = mpeg;
        p.fdctMode = 1;
        const Coded reduced = encode(top, p, Layout::I420, temp.file("fdct_a.mpg"));
        p.fdctMode = 0;
        const Coded full = encode(top, p, Layout::I420, temp.file("fdct_b.mpg"));
        p.fdctMode = 1;
        const Coded again = encode(top, p, Layout::I420, temp.file("fdct_c.mpg"));
        EXPECT_EQ(levelsOutsideCorner(reduced), 0u);
        EXPECT_GT(levelsOutsideCorner(full), 0u);
        EXPECT_EQ(again.bytes, reduced.bytes);
    }
}

}  // namespace
