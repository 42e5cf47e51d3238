// A second process for the named mutex tests:
//   hold NAME       creates NAME owned, prints the result number, then waits to be killed
//   try NAME        creates NAME owned and prints the result number
//   wait NAME MS    opens NAME, waits up to MS for it and prints the wait result
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mutex/NamedMutex.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    int32_t error = -1;
    platform::NamedMutex m = platform::NamedMutex::create(argc > 2 ? argv[2] : "", mode != "wait", &error);
    if (mode == "wait" && argc == 4) {
        std::printf("%u\n", m.wait(static_cast<uint32_t>(std::atoi(argv[3]))));
        return 0;
    }
    std::printf("%d\n", error);
    std::fflush(stdout);
    if (mode == "hold")
        while (true)
            pause();
    return mode == "try" ? 0 : 64;
}
