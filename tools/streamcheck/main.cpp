// streamcheck: checks MPEG-1/MPEG-2 video (elementary, system or program stream) against the
// standard's syntax and its VBV model. Exit code 0 when the stream passes, 1 when it fails,
// 2 when the file cannot be read.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "StreamCheck.h"

int main(int argc, char** argv) {
    StreamCheckOptions options;
    bool verbose = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "--no-vbv") == 0) {
            options.checkVbv = false;
        } else if (std::strcmp(argv[i], "--headers-only") == 0) {
            options.parseMacroblocks = false;
        } else if (argv[i][0] == '-' || path) {
            std::fprintf(stderr, "usage: streamcheck [-v] [--no-vbv] [--headers-only] FILE\n");
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: streamcheck [-v] [--no-vbv] [--headers-only] FILE\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "streamcheck: cannot open %s\n", path);
        return 2;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const StreamReport report = checkStream(data, options);
    std::fputs(formatReport(report, verbose).c_str(), stdout);
    return report.ok() ? 0 : 1;
}
