// Stream type 3 (audio only) through the library's exports: pushed PCM in, a Layer II
// elementary stream file out, judged by ffprobe, ffmpeg's CRC check and mpg123.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CModule/CModule.h"
#include "CRealtimeMpeg/StageFactory.h"
#include "api/library.h"
#include "api/quenmark.h"
#include "encoder/audioEncoder/AudioTestSupport.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

using testsupport::passing;
using testsupport::readFile;
using testsupport::runAll;

// A stage an audio-only run creates but never starts.
class Unused : public CModule {
  public:
    Unused() : CModule("Unused Stage") {}

  protected:
    void MainLoop() override {}
};

// The library's own stages, with a stand-in wherever this build has none yet (video stages
// that an audio-only run never starts).
class AudioRunStages final : public StageFactory {
  public:
    CModule* Create(Stage s, bool reduced) override {
        if (CModule* m = real.Create(s, reduced)) return m;
        return new (std::nothrow) Unused();
    }
    // This and the overrides below pass their arguments on unchanged, so a run is configured just
    // as with the library's own factory. Only Create differs.
    uint32_t ConfigureInputVideo(CModule& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                 uint32_t e) override {
        return real.ConfigureInputVideo(m, a, b, c, d, e);
    }
    uint32_t ConfigureGOP(CModule& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        return real.ConfigureGOP(m, a, b, c, d);
    }
    uint32_t ConfigureMotion(CModule& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                             uint32_t e) override {
        return real.ConfigureMotion(m, a, b, c, d, e);
    }
    uint32_t ConfigureVideoEncoder(CModule& m, const VideoEncoderSettings& v) override {
        return real.ConfigureVideoEncoder(m, v);
    }
    uint32_t ConfigureAudioEncoder(CModule& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                   uint32_t e) override {
        return real.ConfigureAudioEncoder(m, a, b, c, d, e);
    }
    void SetSystemOutput(CModule& m, uint32_t s, OutputFunction f, void* user) override {
        real.SetSystemOutput(m, s, f, user);
    }
    uint32_t ConfigureSystem(CModule& m, const char* path, uint32_t s, uint32_t v, uint32_t n) override {
        return real.ConfigureSystem(m, path, s, v, n);
    }
    uint32_t ConfigureWriteStream(CModule& m, const char* path, uint32_t pass) override {
        return real.ConfigureWriteStream(m, path, pass);
    }
    uint32_t PushVideo(CModule& m, void* frame, uint32_t length, uint32_t n) override {
        return real.PushVideo(m, frame, length, n);
    }

  private:
    // A reference to the library's factory, which this class does not own.
    StageFactory& real = productionStages();
};

// -1 means that no end has been reported. It is atomic because the end callback and the waiting
// test may run on different threads.
std::atomic<int> endState{-1};
testsupport::Waitable ending;
// The state is stored inside change(), so that a test waiting on the same object is woken and sees
// it.
void onEnd(int state, void*) {
    ending.change([&] { endState = state; });
}

class AudioThroughExports : public ::testing::Test {
  protected:
    // The CPU features are set by hand, so the run does not depend on detecting them. The end
    // state is a global and would otherwise still hold the previous test's result.
    void SetUp() override {
        platform::CpuFeatures cpu;
        cpu.mmx = cpu.sse = true;
        ASSERT_TRUE(quenmarkAttach(cpu, stages));
        endState = -1;
        QuenmarkSetCallbackOnEnd(onEnd, nullptr);
    }
    // Detaching happens before the fixture's members are destroyed, so the library is done with
    // the stage factory while it still exists.
    void TearDown() override { quenmarkDetach(); }

    // Any state from 0 up counts as an end. False means that none was reported within ten seconds.
    bool waitEnd() {
        return ending.waitFor([] { return endState >= 0; }, std::chrono::seconds(10));
    }

    // One audio-only run; returns the exit state and leaves the stream in out.
    int encode(unsigned mpeg, unsigned bitrate, unsigned rate, const std::vector<int16_t>& pcm) {
        // The failures of this helper are negative, -1 for the settings, -2 for the start and -3
        // for a timeout, so they cannot be mistaken for the end states that waitEnd accepts.
        if (QuenmarkSetConfig(mpeg, 3, 525, 720, 480, 0, 4000000, bitrate, rate, 0, 0, 2, 4, 0, 0) != 1)
            return -1;
        QuenmarkSetFilenames(out().c_str(), log().c_str());
        if (QuenmarkStart() != 1) return -2;
        auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
        const size_t total = pcm.size() * 2;
        // 4000 bytes are 1000 pairs and a frame takes 4608 bytes, so frame boundaries fall inside
        // pushes and the encoder has to join the pieces. The last push is cut to what remains.
        for (size_t at = 0; at < total; at += 4000)
            QuenmarkPushAudioData(const_cast<uint8_t*>(bytes + at),
                                  static_cast<unsigned>(std::min<size_t>(4000, total - at)));
        // An empty push marks the end of the input; the run can then encode its last, partly
        // filled frame and finish.
        QuenmarkPushAudioData(nullptr, 0);
        return waitEnd() ? endState.load() : -3;
    }

    std::vector<int> packetSizes() {
        std::vector<int> sizes;
        const auto probe =
            runAll("ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " + out());
        EXPECT_EQ(probe.status, 0) << probe.output;
        std::istringstream lines(probe.output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) sizes.push_back(std::stoi(line));
        return sizes;
    }

    std::string out() const { return dir.file("audio.mp2"); }
    std::string log() const { return dir.file("log.txt"); }

    testsupport::TempDir dir;
    AudioRunStages stages;
};

TEST_F(AudioThroughExports, Mpeg2Type3At224kAnd48k) {
    // 96700 pairs are 386800 bytes: 83 whole frames and most of an 84th.
    const size_t pairs = 48000 * 2 + 700;
    ASSERT_EQ(encode(2, 224000, 48000, audiotest::tone(pairs, 48000.0)), STATE_FINISHED);
    EXPECT_EQ(
        runAll("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 " +
               out()),
        passing("mp2,48000,2,224000\n"));
    const auto sizes = packetSizes();
    EXPECT_EQ(sizes.size(), pairs * 4 / 4608 + 1);
    for (int s : sizes)
        ASSERT_EQ(s, 672);
    // MPEG-2 runs protect every frame with a CRC.
    const std::string stream = readFile(out());
    ASSERT_GE(stream.size(), 2u);
    // The lowest bit of this header byte is 0 when a CRC follows the header.
    EXPECT_EQ(static_cast<uint8_t>(stream[1]), 0xFC);
    EXPECT_EQ(runAll("ffmpeg -v error -err_detect crccheck+explode -i " + out() + " -f null -"), passing());
    EXPECT_EQ(runAll("mpg123 -q -t " + out()), passing());
}

TEST_F(AudioThroughExports, Mpeg1Type3At44100FollowsThePaddingCycle) {
    // One full padding cycle and a single pair more. That pair costs a whole frame, which begins
    // the next cycle (k = 0) and so has 731 bytes.
    const size_t pairs = 49 * 1152 + 1;
    ASSERT_EQ(encode(1, 224000, 44100, audiotest::noise(pairs, 4, 5000)), STATE_FINISHED);
    const auto sizes = packetSizes();
    ASSERT_EQ(sizes.size(), 50u);  // 49 whole frames, then the one that holds the last pair
    for (size_t n = 0; n < sizes.size(); ++n) {
        const size_t k = n % 49;
        EXPECT_EQ(sizes[n], 21 * (k + 1) / 49 > 21 * k / 49 ? 732 : 731) << n;
    }
    const std::string stream = readFile(out());
    EXPECT_EQ(static_cast<uint8_t>(stream[1]), 0xFD);  // no CRC in MPEG-1 runs
    EXPECT_EQ(runAll("mpg123 -q -t " + out()), passing());
}

TEST_F(AudioThroughExports, StereoRatesTheEncoderRefusesEndTheRunIn8) {
    // Layer II defines these rates for mono only. The settings call accepts them, and the refusal
    // comes when the run starts.
    for (unsigned kbps : {32u, 48u, 56u, 80u}) {
        SCOPED_TRACE(kbps);
        // Several runs share this test. With the former STATE_ERROR left in place, waitEnd would
        // return at once without waiting for this run.
        endState = -1;
        ASSERT_EQ(QuenmarkSetConfig(2, 3, 525, 720, 480, 0, 4000000, kbps * 1000, 48000, 0, 0, 2, 4, 0, 0),
                  1u);
        QuenmarkSetFilenames(out().c_str(), log().c_str());
        const auto t0 = std::chrono::steady_clock::now();
        // A refused start must return promptly with 0 and still report its end through the
        // callback, so a caller may rely on either.
        EXPECT_EQ(QuenmarkStart(), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        ASSERT_TRUE(waitEnd());
        EXPECT_EQ(endState, STATE_ERROR);
        // Polled, because the library may still be winding down when the callback arrives. The run
        // has to be over before the next round sets it up again.
        EXPECT_TRUE(testsupport::pollFor([] { return QuenmarkRunning() == 0; }));
        // The rounds share one log path, so the rate in the message ties it to this round and not
        // to an earlier one.
        EXPECT_NE(readFile(log()).find("ERROR in encode_init: For audio bitrate = " + std::to_string(kbps) +
                                       " kbps, mode must be MONO\r\n\r\n"),
                  std::string::npos)
            << readFile(log());
    }
}

}  // namespace
