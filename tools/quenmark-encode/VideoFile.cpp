/*
 * Delivers frames one at a time from a stdio stream, either y4m or raw. The constructor reads as
 * many bytes as the magic has: on a match it parses the header line and sets the frame size,
 * otherwise it keeps the bytes in prefix_ for the first raw frame. The stream is not rewound, so
 * pipes work too. For y4m, next() reads a FRAME line before the picture data; block reads go
 * through read(), which turns read errors into InputError.
 */
#include "VideoFile.h"

#include <cerrno>
#include <cstring>

#include "messages.h"

namespace encodeDriver {

namespace {

constexpr char kMagic[] = "YUV4MPEG2";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr size_t kMaxHeaderLine = 4096;

}  // namespace

VideoFile::VideoFile(FILE* file, std::string name, bool owned)
    : file_(file), owned_(owned ? file : nullptr), name_(std::move(name)) {
    char start[kMagicLength];
    const size_t got = read(reinterpret_cast<uint8_t*>(start), kMagicLength);
    if (got == kMagicLength && std::memcmp(start, kMagic, kMagicLength) == 0) {
        y4m_ = true;
        std::string line;
        readHeaderLine(line);
        // The magic must be followed by a space or the line end, so YUV4MPEG20 is refused.
        if (!line.empty() && line[0] != ' ') throw InputError("y4m: not a YUV4MPEG2 stream: " + name_);
        header_ = parseY4mParameters(line);
        // Chroma sides round up: 5x3 has 15 luma bytes and two planes of 3x2, 27 in all.
        frameBytes = static_cast<size_t>(header_.width) * header_.height +
                     2 * (static_cast<size_t>((header_.width + 1) / 2) * ((header_.height + 1) / 2));
        fourcc = fourccCode("I420");
    } else {
        prefix_.assign(start, got);
    }
}

// Must come before next() for raw input: while frameBytes is 0, a read of nothing counts as a
// whole frame.
void VideoFile::setRawLayout(size_t bytes, uint32_t code) {
    frameBytes = bytes;
    fourcc = code;
}

size_t VideoFile::read(uint8_t* p, size_t n) {
    const size_t got = std::fread(p, 1, n, file_);
    if (got < n && std::ferror(file_))
        throw InputError("cannot read " + name_ + ": " + std::strerror(errno ? errno : EIO));
    return got;
}

void VideoFile::readHeaderLine(std::string& line) {
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        if (line.size() > kMaxHeaderLine) throw InputError("y4m: header longer than 4096 characters");
    }
    if (c == EOF) {
        if (std::ferror(file_))
            throw InputError("cannot read " + name_ + ": " + std::strerror(errno ? errno : EIO));
        throw InputError("y4m: the header line of " + name_ + " has no end");
    }
}

// True before a frame's data; false at the end of the stream.
bool VideoFile::readFrameHeader() {
    char word[5];
    const size_t got = read(reinterpret_cast<uint8_t*>(word), sizeof word);
    if (got == 0) return false;
    if (got < sizeof word || std::memcmp(word, "FRAME", sizeof word) != 0) {
        // A file that ends partway through the word FRAME was cut off, which only earns a warning;
        // other bytes here mean the stream is out of step, which is an error.
        if (got < sizeof word && std::memcmp(word, "FRAME", got) == 0) {
            warn(name_ + ": the stream ends inside the header of frame " + std::to_string(frames_));
            return false;
        }
        throw InputError("y4m: expected FRAME at frame " + std::to_string(frames_) + " of " + name_);
    }
    // Frame parameters, if any, up to the line end.
    int c = std::fgetc(file_);
    if (c != '\n' && c != ' ') {
        if (c == EOF) {
            warn(name_ + ": the stream ends inside the header of frame " + std::to_string(frames_));
            return false;
        }
        throw InputError("y4m: expected FRAME at frame " + std::to_string(frames_) + " of " + name_);
    }
    while (c != '\n') {
        c = std::fgetc(file_);
        if (c == EOF) {
            warn(name_ + ": the stream ends inside the header of frame " + std::to_string(frames_));
            return false;
        }
    }
    return true;
}

bool VideoFile::next(std::vector<uint8_t>& frame) {
    if (y4m_ && !readFrameHeader()) return false;
    frame.resize(frameBytes);
    // At most 9 bytes, and none for y4m; if the frame is smaller, the rest waits for the next one.
    size_t got = std::min(prefix_.size(), frameBytes);
    std::memcpy(frame.data(), prefix_.data(), got);
    prefix_.erase(0, got);
    got += read(frame.data() + got, frameBytes - got);
    if (got == frameBytes) {
        ++frames_;
        return true;
    }
    // A raw stream that stops between frames has ended normally; in y4m a FRAME line has been
    // read, so even 0 bytes is a cut frame.
    if (got > 0 || y4m_)
        warn(name_ + ": frame " + std::to_string(frames_) + " is cut short (" + std::to_string(got) + " of " +
             std::to_string(frameBytes) + " bytes) and is left out");
    return false;
}

size_t rawFrameBytes(const std::string& fourcc, unsigned w, unsigned h, uint32_t& code) {
    const size_t pixels = static_cast<size_t>(w) * h;
    // The comma operator sets code first, then the size is returned.
    if (fourcc == "RGB24") return code = 0, pixels * 3;
    if (fourcc == "RGB32") return code = 0, pixels * 4;
    if (fourcc == "I420" || fourcc == "IYUV" || fourcc == "YV12")
        return code = fourccCode(fourcc.c_str()), pixels + 2 * (pixels / 4);
    if (fourcc == "YUY2" || fourcc == "UYVY") return code = fourccCode(fourcc.c_str()), pixels * 2;
    return code = 0, 0;
}

}  // namespace encodeDriver
