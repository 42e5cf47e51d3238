// tvbench: what the TV layer's bench scripts need in-process (see bench/README.md).
//   tvbench user-record -o FILE [--seconds S] [--channel N] [--raw] [--encoder E]
//   tvbench psnr [--size WxH]              (8-bit luma pictures on standard input)
//   tvbench latency [--reps N] [--dir DIR]
//   tvbench soak -o FILE [--minutes M]
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Commands.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tvbench user-record -o FILE [--seconds S] [--channel N] [--raw]\n"
                 "                           [--encoder mpeg2enc|avenc_mpeg2video]\n"
                 "       tvbench psnr [--size WxH]\n"
                 "       tvbench latency [--reps N] [--dir DIR]\n"
                 "       tvbench soak -o FILE [--minutes M]\n");
    return 2;
}

}  // namespace

// All options are parsed in one pass before the command is looked at, so each command accepts the
// others' options and simply does not use them. An unknown command is noticed only at the last
// line, which prints the usage and returns 2.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::string file, dir = ".", encoder = "mpeg2enc";
    double seconds = 10, minutes = 5;
    int channel = 4, reps = 20, width = 720, height = 480;
    bool raw = false;
    // Options come as name and value, hence the step of two. `--raw` has no value and takes one
    // step back: found at 2, it sets `i` to 1 and the loop goes on at 3.
    for (int i = 2; i < argc; i += 2) {
        if (std::string(argv[i]) == "--raw") {
            raw = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string a = argv[i], v = argv[i + 1];
        // Numbers that do not parse become 0 through atof and atoi, while an unlisted encoder or a
        // size not of the form 720x480 ends in the usage text.
        if (a == "-o")
            file = v;
        else if (a == "--seconds")
            seconds = std::atof(v.c_str());
        else if (a == "--channel")
            channel = std::atoi(v.c_str());
        else if (a == "--encoder" && (v == "mpeg2enc" || v == "avenc_mpeg2video"))
            encoder = v;
        else if (a == "--minutes")
            minutes = std::atof(v.c_str());
        else if (a == "--reps")
            reps = std::atoi(v.c_str());
        else if (a == "--dir")
            dir = v;
        else if (a == "--size" && std::sscanf(v.c_str(), "%dx%d", &width, &height) == 2)
            continue;
        else
            return usage();
    }
    // This runs ahead of the GStreamer set-up because it only compares bytes from standard input.
    if (command == "psnr") return tvbench::RunPsnr(width, height);
    // The path has to be in the environment before gst_init, which looks for plugins there; a
    // value the caller has set is kept.
    if (!std::getenv("GST_PLUGIN_PATH")) setenv("GST_PLUGIN_PATH", TVBENCH_PLUGIN_DIR, 0);
    gst_init(nullptr, nullptr);
    // Without `-o` the file name is empty, and the command falls through to the usage text.
    if (command == "user-record" && !file.empty())
        return tvbench::RunUserRecord(file, seconds, channel, raw, encoder);
    if (command == "latency") return tvbench::RunLatency(reps, dir);
    if (command == "soak" && !file.empty()) return tvbench::RunSoak(minutes, file);
    return usage();
}
