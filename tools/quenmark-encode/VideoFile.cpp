#include "VideoFile.h"

#include <cstdlib>
#include <cstring>

#include "fail.h"

namespace encodeDriver {

bool FileVideo::next(std::vector<uint8_t>& frame) {
    if (y4m_) {
        char line[256];
        if (!std::fgets(line, sizeof line, file_)) return false;
        if (std::strncmp(line, "FRAME", 5) != 0) fail("y4m: expected FRAME");
        if (!std::strchr(line, '\n')) {  // frame parameters longer than the buffer
            int c;
            while ((c = std::fgetc(file_)) != EOF && c != '\n') {
            }
        }
    }
    frame.resize(frameBytes);
    return std::fread(frame.data(), 1, frameBytes, file_) == frameBytes;
}

void readY4mHeader(FILE* f, unsigned& width, unsigned& height) {
    std::string header;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
        header.push_back(static_cast<char>(c));
        if (header.size() > 4096) fail("y4m: header too long");
    }
    if (header.rfind("YUV4MPEG2", 0) != 0) fail("y4m: not a YUV4MPEG2 stream");
    width = height = 0;
    size_t at = 9;
    while (at < header.size()) {
        while (at < header.size() && header[at] == ' ')
            ++at;
        size_t end = header.find(' ', at);
        std::string token = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? header.size() : end;
        if (token.empty()) continue;
        if (token[0] == 'W') width = static_cast<unsigned>(std::atoi(token.c_str() + 1));
        if (token[0] == 'H') height = static_cast<unsigned>(std::atoi(token.c_str() + 1));
        if (token[0] == 'C' && token.rfind("C420", 0) != 0)
            fail("y4m: colour space " + token.substr(1) + " is not 4:2:0 (convert with -pix_fmt yuv420p)");
    }
    if (!width || !height) fail("y4m: header without picture size");
}

size_t rawFrameBytes(const std::string& fourcc, unsigned w, unsigned h, uint32_t& code) {
    const size_t pixels = static_cast<size_t>(w) * h;
    if (fourcc == "RGB24") return code = 0, pixels * 3;
    if (fourcc == "RGB32") return code = 0, pixels * 4;
    if (fourcc == "I420" || fourcc == "IYUV" || fourcc == "YV12")
        return code = fourccCode(fourcc.c_str()), pixels + 2 * (pixels / 4);
    if (fourcc == "YUY2" || fourcc == "UYVY") return code = fourccCode(fourcc.c_str()), pixels * 2;
    fail("--fourcc: unknown layout " + fourcc + " (RGB24 RGB32 I420 IYUV YV12 YUY2 UYVY)");
}

}  // namespace encodeDriver
