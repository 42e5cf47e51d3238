#pragma once
// Reading coded and decoded streams in tests: pictures and vbv_delay of an elementary (or
// program) stream, PSNR of two pictures, and libmpeg2's pgm output as I420 frames.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// One picture of a stream in coding order: picture_coding_type and display index.
struct CodedPicture {
    int type;
    int display;
};

// Every picture header of a stream; the display index counts from the GOP header before it.
inline std::vector<CodedPicture> parsePictures(const std::string& es) {
    std::vector<CodedPicture> pictures;
    int gopStart = 0;
    for (size_t i = 0; i + 5 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const auto code = static_cast<uint8_t>(es[i + 3]);
        if (code == 0xB8) gopStart = static_cast<int>(pictures.size());
        if (code == 0x00) {
            const auto b4 = static_cast<uint8_t>(es[i + 4]);
            const auto b5 = static_cast<uint8_t>(es[i + 5]);
            pictures.push_back({(b5 >> 3) & 7, gopStart + ((b4 << 2) | (b5 >> 6))});
        }
    }
    return pictures;
}

// Display indices of the I and P pictures, in coding order (the order of the reconstruction).
inline std::vector<int> anchorsOf(const std::vector<CodedPicture>& pictures) {
    std::vector<int> anchors;
    for (const auto& p : pictures)
        if (p.type == 1 || p.type == 2) anchors.push_back(p.display);
    return anchors;
}

// vbv_delay of every picture of a stream.
inline std::vector<int> vbvDelays(const std::string& es) {
    std::vector<int> delays;
    for (size_t i = 0; i + 7 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1 || es[i + 3] != 0) continue;
        const auto b = [&](size_t k) { return static_cast<uint8_t>(es[i + k]); };
        delays.push_back(((b(5) & 7) << 13) | (b(6) << 5) | (b(7) >> 3));
    }
    return delays;
}

// 99 dB for identical pictures.
inline double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

inline double psnr(const std::string& a, const std::string& b) {
    return psnr(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()),
                std::min(a.size(), b.size()));
}

// PSNR of frame `k` of two runs of frames of `frameBytes` each.
inline double framePsnr(const std::string& a, size_t ka, const std::string& b, size_t kb, size_t frameBytes) {
    return psnr(reinterpret_cast<const uint8_t*>(a.data() + ka * frameBytes),
                reinterpret_cast<const uint8_t*>(b.data() + kb * frameBytes), frameBytes);
}

// libmpeg2's pgm layout: the luma rows, then per chroma row its Cb half and its Cr half. Reading
// stops at the first frame whose header does not give w x h.
inline std::vector<std::string> pgmFramesAsI420(const std::string& pgm, int w, int h) {
    std::vector<std::string> frames;
    size_t pos = 0;
    const size_t body = size_t(w) * h * 3 / 2;
    while (pos < pgm.size()) {
        int pw = 0, ph = 0, header = 0;
        if (std::sscanf(pgm.c_str() + pos, "P5 %d %d 255%n", &pw, &ph, &header) != 2 || pw != w ||
            ph != h * 3 / 2)
            break;
        const size_t p = pos + size_t(header) + 1;
        if (p + body > pgm.size()) break;
        const char* d = pgm.data() + p;
        std::string f(d, size_t(w) * h), u, v;
        for (int y = 0; y < h / 2; ++y) {
            const char* row = d + size_t(w) * h + size_t(y) * w;
            u.append(row, size_t(w / 2));
            v.append(row + w / 2, size_t(w / 2));
        }
        frames.push_back(f + u + v);
        pos = p + body;
    }
    return frames;
}

// The checksums of `ffmpeg -f framemd5` output, one a frame.
inline std::vector<std::string> frameMd5s(const std::string& framemd5) {
    std::vector<std::string> sums;
    std::istringstream lines(framemd5);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

// The checksums of `mpeg2dec -o md5` output, one a frame.
inline std::vector<std::string> mpeg2decMd5s(const std::string& md5) {
    std::vector<std::string> sums;
    std::istringstream lines(md5);
    for (std::string line; std::getline(lines, line);)
        sums.push_back(line.substr(0, line.find(' ')));
    return sums;
}

}  // namespace testsupport
