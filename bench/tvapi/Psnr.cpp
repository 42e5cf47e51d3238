// tvbench psnr: the luma of a recording's decoded pictures (raw 8-bit planes on standard input)
// against the simulated card's own frames, each made again from the frame number its band carries:
// the card's picture is its colour bars with the band stamped in.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "Band.h"
#include "Commands.h"
#include "PictureFormat.h"
#include "Scene.h"

namespace tvbench {

namespace {

// A pipe can hand over less than a whole picture per read, so the loop keeps filling until the
// frame is complete. End of input and a read error both return false, even halfway through a
// picture, so a cut-off last picture is dropped and not counted.
bool readFrame(std::vector<uint8_t>& frame) {
    size_t have = 0;
    while (have < frame.size()) {
        const ssize_t n = ::read(STDIN_FILENO, frame.data() + have, frame.size() - have);
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

// Identical pictures have no error to divide by, so they score a fixed 99.0, which keeps the mean
// finite. Otherwise a mean squared error of 1 gives 10 * log10(65025), about 48.13 dB. `b` must be
// at least as long as `a`, whose size drives the loop.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / a.size();
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int RunPsnr(int32_t width, int32_t height) {
    using namespace devices;
    const PictureFormat yuy2 = PictureFormat::Make(PixelLayout::YUY2, width, height);
    const PictureFormat luma = PictureFormat::Make(PixelLayout::Luma8, width, height);
    const std::vector<uint8_t> bars = PrepareScene(Scene::ColourBars, yuy2, PictureControls{});
    std::vector<uint8_t> frame(luma.FrameBytes()), reference(luma.FrameBytes()), stamped;
    long pictures = 0, banded = 0, repeats = 0, missing = 0;
    double sum = 0, low = 1e9;
    int64_t first = -1, last = -1;  // card frame numbers, unwrapped past 16 bits
    std::set<int64_t> seen;
    while (readFrame(frame)) {
        ++pictures;
        BandWord word;
        // A picture without a readable band counts in `pictures` only and leaves `last` alone, so
        // it shows up as a gap later: bands 10, unreadable, 12 add 1 to `missing`.
        if (!ReadBand(frame.data(), frame.size(), luma, &word)) continue;
        ++banded;
        int64_t number = word.frame;
        if (last >= 0) {
            // The band's number is completed with the upper bits of the last one, and a fall of
            // more than half the range is taken as a wrap. After 65535 a band of 0 first gives 0,
            // which is below 32767, so it becomes 65536 and nothing is missing.
            number = (last & ~int64_t{0xFFFF}) | word.frame;
            if (number < last - 0x8000) number += 0x10000;
            if (number == last) ++repeats;
            if (number > last + 1) missing += number - last - 1;
        } else {
            first = number;
        }
        last = number;
        seen.insert(number);
        // Stamping overwrites pixels, so each reference starts from a fresh copy of the bars.
        stamped = bars;
        StampBand(stamped.data(), yuy2, EncodeBand(word));
        // YUY2 keeps luma in its even bytes, with chroma between them.
        for (size_t i = 0; i < reference.size(); ++i) reference[i] = stamped[2 * i];
        const double p = psnr(frame, reference);
        sum += p;
        low = std::min(low, p);
    }
    std::printf("pictures %ld banded %ld first %lld last %lld distinct %zu repeats %ld missing %ld "
                "psnr_mean %.3f psnr_min %.3f\n",
                pictures, banded, static_cast<long long>(first), static_cast<long long>(last), seen.size(),
                repeats, missing, banded ? sum / banded : 0.0, banded ? low : 0.0);
    return banded > 0 ? 0 : 1;
}

}  // namespace tvbench
