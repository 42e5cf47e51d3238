#pragma once
// Drives a multiplexer the way the system stage does: the next block of a stream only when the
// multiplexer asks for it, an empty block once a stream has ended. Packs are collected through
// the output hook.

#include <cstdint>
#include <vector>

#include "encoder/mpeg1System/SyntheticStreams.h"
#include "mpeg1System/SystemMux.h"

using namespace quenmark;

namespace muxtest {

struct MuxRun {
    uint32_t result = 1;
    std::vector<uint8_t> output;
    std::vector<uint32_t> deliveries;  // length of each hand-over
};

inline int collect(void* data, unsigned int length, void* user) {
    auto* run = static_cast<MuxRun*>(user);
    const auto* p = static_cast<const uint8_t*>(data);
    run->output.insert(run->output.end(), p, p + length);
    run->deliveries.push_back(length);
    return 1;
}

// before: called once after the first step (the stream is set up then).
template <class Step, class Before>
MuxRun drive(SystemMux& mux, Step step, const std::vector<Block>& video, const std::vector<Block>& audio,
             Before before) {
    MuxRun run;
    EXPECT_TRUE(mux.Allocate());
    mux.Reset();
    mux.SetOutputHook(collect, &run);
    uint32_t needVideo = 1, needAudio = 1;
    size_t v = 0, a = 0;
    const Block* vb = nullptr;
    const Block* ab = nullptr;
    bool videoEnded = false, audioEnded = false;
    static const Block empty;
    for (bool first = true;; first = false) {
        if (needVideo && !videoEnded) {
            if (v < video.size()) {
                vb = &video[v++];
            } else {
                vb = &empty;
                videoEnded = true;
            }
        }
        if (needAudio && !audioEnded) {
            if (a < audio.size()) {
                ab = &audio[a++];
            } else {
                ab = &empty;
                audioEnded = true;
            }
        }
        run.result = step(mux, vb->data(), static_cast<uint32_t>(vb->size()), ab->data(),
                          static_cast<uint32_t>(ab->size()), videoEnded, audioEnded, kInvalidFile, needVideo,
                          needAudio);
        if (!run.result || mux.Finished()) break;
        if (videoEnded && audioEnded) {  // both streams given in full and still not finished
            run.result = 99;
            break;
        }
        if (first) before();
    }
    return run;
}

template <class Step>
MuxRun drive(SystemMux& mux, Step step, const std::vector<Block>& video, const std::vector<Block>& audio) {
    return drive(mux, step, video, audio, [] {});
}

}  // namespace muxtest
