#pragma once
// Video frames read from a file or standard input: YUV4MPEG2 (4:2:0, pushed as I420) or raw frames
// of one layout.

#include <cstdio>
#include <string>

#include "VideoSource.h"

namespace encodeDriver {

// Frames of frameBytes each, after a y4m frame header when y4m; owns the file (not stdin).
class FileVideo : public VideoSource {
  public:
    FileVideo(FILE* f, bool y4m) : file_(f), y4m_(y4m) {}
    ~FileVideo() override {
        if (file_ != stdin) std::fclose(file_);
    }
    bool next(std::vector<uint8_t>& frame) override;

    FILE* file_;
    bool y4m_;
};

// Reads a YUV4MPEG2 stream header; only 4:2:0 8-bit streams are pushed (as I420).
void readY4mHeader(FILE* f, unsigned& width, unsigned& height);
// The bytes of one raw frame of the layout; sets its FOURCC code (0 for RGB). Fails on an unknown layout.
size_t rawFrameBytes(const std::string& fourcc, unsigned w, unsigned h, uint32_t& code);

}  // namespace encodeDriver
