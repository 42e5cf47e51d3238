#pragma once
// Reads I-pictures of an MPEG file at chosen times through libavformat/libavcodec and writes each
// as a BMP. One decoder per file; a file it cannot read gives a failure, never a crash.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace encbridge {

class ThumbnailDecoder {
  public:
    ThumbnailDecoder();
    ~ThumbnailDecoder();
    ThumbnailDecoder(const ThumbnailDecoder&) = delete;
    ThumbnailDecoder& operator=(const ThumbnailDecoder&) = delete;

    // False when the file does not open or holds no decodable video stream.
    bool Open(const std::string& path);
    // Frames of the video stream from its duration and frame rate; 0 when unknown.
    int64_t TotalFrames() const;
    // The I-picture at or after each time (ms from the first picture) written to
    // "<base>_<n>.bmp", n counting from 0; returns how many were written.
    int WritePictures(const std::vector<int64_t>& timesMs, const std::string& base);

  private:
    struct State;
    bool decodeIPicture(int64_t timeMs, std::vector<uint8_t>* bgr, int* width, int* height);
    std::unique_ptr<State> s_;
};

// The path the pictures of a recording are named after: the path without ".mpg".
std::string ThumbnailBase(const std::string& recording);

}  // namespace encbridge
