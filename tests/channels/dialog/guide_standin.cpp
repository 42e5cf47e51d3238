// A stand-in of the guide engine's library for tests: each call is one line appended to the file
// named by GUIDE_STANDIN_LOG.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int de_SetCustomChannel(int guideChannel, int dispCh) {
    const char* path = std::getenv("GUIDE_STANDIN_LOG");
    std::FILE* log = path ? std::fopen(path, "a") : nullptr;
    if (!log) return 0;
    std::fprintf(log, "de_SetCustomChannel %d %d\n", guideChannel, dispCh);
    std::fclose(log);
    return 1;
}
