#pragma once
// Video frames read from a file or standard input: a YUV4MPEG2 stream (known by its magic,
// whatever the file's name; 8-bit 4:2:0, pushed as I420) or raw frames of one layout.

#include <cstdio>
#include <memory>
#include <string>

#include "VideoSource.h"
#include "Y4mHeader.h"

namespace encodeDriver {

class VideoFile : public VideoSource {
  public:
    // Reads the start of the stream; a y4m header is read whole. Throws InputError. Closes the
    // file at the end when it owns it.
    VideoFile(FILE* file, std::string name, bool owned);
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    bool isY4m() const { return y4m_; }
    const Y4mHeader& y4mHeader() const { return header_; }
    // Frames of a y4m stream are I420 of the header's size; raw ones are what the caller says.
    void setRawLayout(size_t bytes, uint32_t code);

    // False at the end; a frame cut short at the end is left out with a warning. Throws
    // InputError for a stream that goes wrong.
    bool next(std::vector<uint8_t>& frame) override;

  private:
    void readHeaderLine(std::string& line);
    bool readFrameHeader();
    // Bytes into p; fewer only at the end of the file. Throws on a read error.
    size_t read(uint8_t* p, size_t n);

    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    FILE* file_;
    std::unique_ptr<FILE, Closer> owned_;  // closes the file also when the constructor throws
    std::string name_;
    bool y4m_ = false;
    Y4mHeader header_;
    std::string prefix_;  // bytes read while looking for the magic: the start of the first raw frame
    uint64_t frames_ = 0;
};

// The bytes of one raw frame of the layout (0 for an unknown one); sets its FOURCC code (0 for RGB).
size_t rawFrameBytes(const std::string& fourcc, unsigned w, unsigned h, uint32_t& code);

}  // namespace encodeDriver
