// A parent for the process tests: takes the named mutex NAME, starts PROBE ("sleep 30000"),
// prints the child's process id and waits to be killed.
#include <unistd.h>

#include <cstdio>

#include "mutex/NamedMutex.h"
#include "process/StartProgram.h"

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    int32_t error = -1;
    platform::NamedMutex mutex = platform::NamedMutex::create(argv[1], true, &error);
    if (!mutex || error != platform::ERROR_SUCCESS) return 65;
    platform::StartOptions options;
    options.keepHandle = true;
    auto started = platform::startProgram(argv[2], {"sleep", "30000"}, options);
    if (!started) return 66;
    std::printf("%d\n", started.process.pid());
    std::fflush(stdout);
    while (true)
        pause();
}
