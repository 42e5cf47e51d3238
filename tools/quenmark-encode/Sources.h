#pragma once
// What a run pushes, chosen from the options: files (or standard input), or the built-in
// pattern and tone. Refuses inputs that cannot be coded as asked, before anything is written.

#include <cstdint>
#include <memory>
#include <string>

#include "AudioSource.h"
#include "Options.h"
#include "VideoSource.h"

namespace encodeDriver {

struct Sources {
    std::unique_ptr<VideoSource> video;  // null when the run codes no video
    std::unique_ptr<AudioSource> audio;  // null when the run codes no audio
    unsigned width = 0, height = 0;      // pushed picture size
    unsigned lines = 525;                // 525 or 625: the picture rate
    unsigned audioRate = 48000;
    std::string videoDescription;  // what a frame of the video input is, for messages
};

// Fails (exit 2) or throws InputError with the reason.
Sources openSources(const Options& o);

}  // namespace encodeDriver
