// tvhost: a command-line host of the TV API. Each subcommand runs one mode on the card as the main
// program runs it and prints every step; see README.md.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.h"

namespace {

// Run from the build tree, the media layer's plug-ins lie beside the tool's build folder.
void FindBuildTreePlugins() {
#ifdef TVHOST_BUILD_PLUGIN_DIR
    struct stat info {};
    if (!std::getenv("GST_PLUGIN_PATH") && !std::getenv("TVS_GST_PLUGIN_FILES") &&
        stat(TVHOST_BUILD_PLUGIN_DIR, &info) == 0 && S_ISDIR(info.st_mode))
        setenv("GST_PLUGIN_PATH", TVHOST_BUILD_PLUGIN_DIR, 0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tvhost;
    const Parsed parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(HelpText(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "tvhost: %s (tvhost --help lists the commands)\n", parsed.error.c_str());
        return 2;
    }
    const Options& o = *parsed.options;
    FindBuildTreePlugins();
    InstallInterruptHandler();
    Session s(o);
    // The sound devices need no handle: the one registered is for the next handle.
    if (o.command == Command::Sound) {
        RunSound(s);
        return s.Finish();
    }
    if (!s.Open()) return s.Finish();
    switch (o.command) {
        case Command::Scan:
            RunScan(s);
            break;
        case Command::Preview:
            RunPreview(s);
            break;
        case Command::Record:
            RunRecord(s);
            break;
        case Command::TimeShift:
            RunTimeShift(s);
            break;
        case Command::Play:
            RunPlay(s);
            break;
        case Command::Surf:
            RunSurf(s);
            break;
        case Command::Sound:
            break;
    }
    return s.Finish();
}
