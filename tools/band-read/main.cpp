// band-read: reads the machine-readable band of the simulated card's pictures from raw frames and
// prints, per frame, "N input I channel C frame F", or "N none" for a frame without a readable band.
//   band-read --layout yuy2|bgr|bgr-bottom-up|luma --size WxH [FILE]   (standard input without FILE)
// A luma frame is one 8-bit plane (a decoder's Y plane: with "-pix_fmt gray" or the first plane of
// 4:2:0 given as --layout i420). Exit status 0 when every frame had a band, 1 when one did not,
// 2 for a refused command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Band.h"

namespace {

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(
        stderr,
        "band-read: %s\nusage: band-read --layout yuy2|bgr|bgr-bottom-up|luma|i420 --size WxH [FILE]\n",
        why.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string layout, file;
    int width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--layout" || a == "--size") && i + 1 >= argc) usage(a + " needs a value");
        if (a == "--layout") {
            layout = argv[++i];
        } else if (a == "--size") {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 ||
                width > 4096 || height > 4096)
                usage("--size: expected WxH from 16 to 4096");
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            usage("unknown option " + a);
        } else {
            file = a;
        }
    }
    devices::PictureFormat f;
    size_t frameBytes;
    if (layout == "yuy2")
        f = devices::PictureFormat::Make(devices::PixelLayout::YUY2, width, height);
    else if (layout == "bgr" || layout == "bgr-bottom-up")
        f = devices::PictureFormat::Make(devices::PixelLayout::BGR24, width, height,
                                         layout == "bgr-bottom-up");
    else if (layout == "luma" || layout == "i420")
        f = devices::PictureFormat::Make(devices::PixelLayout::Luma8, width, height);
    else
        usage("--layout: expected yuy2, bgr, bgr-bottom-up, luma or i420");
    if (width == 0) usage("--size is needed");
    frameBytes = f.FrameBytes();
    if (layout == "i420")
        frameBytes += 2 * (static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2));
    FILE* in = file.empty() || file == "-" ? stdin : std::fopen(file.c_str(), "rb");
    if (!in) usage("cannot read " + file);
    std::vector<uint8_t> frame(frameBytes);
    bool all = true;
    for (unsigned long n = 0; std::fread(frame.data(), 1, frame.size(), in) == frame.size(); ++n) {
        devices::BandWord w;
        if (devices::ReadBand(frame.data(), frame.size(), f, &w)) {
            std::printf("%lu input %d channel %d frame %u\n", n, w.input, w.channel, w.frame);
        } else {
            std::printf("%lu none\n", n);
            all = false;
        }
    }
    if (in != stdin) std::fclose(in);
    return all ? 0 : 1;
}
