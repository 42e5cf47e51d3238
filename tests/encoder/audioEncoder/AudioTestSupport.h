#pragma once
// Helpers for the audio tests: test signals, the encoder log captured in a file, a sink stage
// that keeps every block it receives, and the audio chain run on one PCM buffer.

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CEncodeAudio/CEncodeAudio.h"
#include "CReorderAudio/CReorderAudio.h"
#include "support/LogCapture.h"
#include "support/SinkModule.h"
#include "support/Waits.h"
#include "systemCalls/logfile.h"

using namespace quenmark;

namespace audiotest {

// Interleaved stereo test signals of n sample pairs at rate fs.
inline std::vector<int16_t> tone(size_t n, double fs, double hz = 1000.0, double amplitude = 16000.0) {
    std::vector<int16_t> pcm(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / fs);
        pcm[2 * i] = static_cast<int16_t>(std::lrint(v));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lrint(0.5 * v));
    }
    return pcm;
}

inline std::vector<int16_t> noise(size_t n, uint32_t seed = 1, int amplitude = 12000) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> pcm(2 * n);
    for (auto& s : pcm)
        s = static_cast<int16_t>(d(rng));
    return pcm;
}

using testsupport::LogCapture;

// Last stage of a test chain: keeps every block, in order.
class SinkStage : public SinkModule {
  public:
    SinkStage() : SinkModule("Test Sink", 2) {}

    std::vector<std::vector<uint8_t>> blocks() {
        return changes_.read([&] { return blocks_; });
    }
    bool sawEnd() const { return sawEnd_; }
    // Bounded wait until at least n blocks have arrived.
    bool waitForBlocks(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return changes_.waitFor([&] { return blocks_.size() >= n; }, bound);
    }

  protected:
    bool Take(void* data, uint32_t length) override {
        auto* p = static_cast<uint8_t*>(data);
        changes_.change([&] { blocks_.emplace_back(p, p + length); });
        std::free(data);
        return true;
    }
    void End() override { sawEnd_ = true; }

  private:
    testsupport::Waitable changes_;
    std::vector<std::vector<uint8_t>> blocks_;
    std::atomic<bool> sawEnd_{false};
};

// Waits, bounded, until a module's thread has left its loop.
inline bool waitEnded(CModule& m, int ms = 20000) {
    return testsupport::pollFor([&] { return !m.IsRunning(); }, std::chrono::milliseconds(ms));
}

struct ChainResult {
    bool started = false;
    uint32_t reorderState = 0, encodeState = 0, sinkState = 0;
    std::vector<std::vector<uint8_t>> frames;

    std::vector<uint8_t> stream() const {
        std::vector<uint8_t> all;
        for (const auto& f : frames)
            all.insert(all.end(), f.begin(), f.end());
        return all;
    }
};

// CReorderAudio -> CEncodeAudio -> sink, fed with pcm in blocks of blockBytes, then the end.
inline ChainResult runChain(int bitrateIndex, int samplingIndex, int protectionBit,
                            const std::vector<int16_t>& pcm, size_t blockBytes = 4000) {
    ChainResult r;
    CReorderAudio reorder;
    CEncodeAudio encode;
    SinkStage sink;
    reorder.SetNextStage(&encode, 0);
    encode.SetNextStage(&sink, 0);
    if (!encode.SetConfiguration(bitrateIndex, samplingIndex, 0, protectionBit, 1)) return r;
    if (!sink.StartLoop()) return r;
    if (!encode.StartLoop()) {
        sink.StopAndWait();
        r.encodeState = encode.State();
        return r;
    }
    if (!reorder.StartLoop()) return r;
    r.started = true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * sizeof(int16_t);
    for (size_t at = 0; at < total; at += blockBytes) {
        const size_t n = std::min(blockBytes, total - at);
        if (!reorder.PushInputData(const_cast<uint8_t*>(bytes + at), static_cast<uint32_t>(n), 0)) break;
    }
    reorder.PushInputData(nullptr, 0, 0);
    waitEnded(reorder);
    waitEnded(encode);
    waitEnded(sink);
    r.reorderState = reorder.State();
    r.encodeState = encode.State();
    r.sinkState = sink.State();
    r.frames = sink.blocks();
    return r;
}

}  // namespace audiotest
