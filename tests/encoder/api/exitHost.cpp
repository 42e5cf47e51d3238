// A host that calls exit() in the middle of a run, as hosts do: static objects go while the
// encoder's stage threads still work, and the library's unload handler stops them only after.
// Nothing of the library may be used after its destruction on that path.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "quenmark.h"

int main(int argc, char** argv) {
    // How many pictures to push before the exit; varied by the caller so that the exit meets
    // the run at different places.
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 10;
    const char* output = argc > 2 ? argv[2] : "/dev/null";
    if (!QuenmarkSetConfig(2, 1, 525, 352, 240, 0x30323449, 1500000, 224000, 48000, 0, 0, 2, 4, 0, 0))
        return 3;
    QuenmarkSetFilenames(output, "/dev/null");
    if (!QuenmarkStart()) return 4;
    std::vector<uint8_t> frame(352 * 240 * 3 / 2, 128);
    std::vector<uint8_t> pcm(1152 * 4, 0);
    for (int n = 0; n < pictures; ++n) {
        frame[static_cast<size_t>(n) % frame.size()] ^= 0xFF;
        QuenmarkPushVideoData(frame.data(), static_cast<unsigned>(frame.size()), static_cast<unsigned>(n));
        for (int k = 0; k < 2; ++k)
            QuenmarkPushAudioData(pcm.data(), static_cast<unsigned>(pcm.size()));
    }
    std::exit(0);
}
