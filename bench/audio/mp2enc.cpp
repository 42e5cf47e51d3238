// Encodes raw 16-bit stereo PCM (little-endian, interleaved) to a Layer II elementary stream
// through the audio chain: PCM reordering -> audio coding -> file.
//   mp2enc <in.raw|-> <out.mp2> <kbit/s> <sampling Hz> [crc]
// Prints the frames written and the CPU seconds the chain used.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CEncodeAudio/CEncodeAudio.h"
#include "CReorderAudio/CReorderAudio.h"
#include "audioEncoder/audioTables.h"
#include "audioEncoder/layer2BitRates.h"
#include "audioEncoder/samplingFrequencies.h"
#include "support/SinkModule.h"

using namespace quenmark;

namespace {

// Last stage of the chain. Take owns the buffer it is handed and frees it whether or not the write
// succeeded; a short write ends in Fail and is not counted.
class FileSink : public SinkModule {
  public:
    explicit FileSink(FILE* out) : SinkModule("File Sink", 2), out_(out) {}
    // Read by main after sink.StopAndWait, when the stage no longer adds to it.
    long frames = 0;

  protected:
    bool Take(void* data, uint32_t length) override {
        const bool written = std::fwrite(data, 1, length, out_) == length;
        std::free(data);
        if (!written) {
            Fail(ERROR_FILE);
            return false;
        }
        ++frames;
        return true;
    }

  private:
    FILE* out_;
};

// User plus system time of the whole process, so the work of all its threads is counted, not just
// that of the caller.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Gives the position in the table, which is the form SetConfiguration is passed, or -1 for a value
// that is not there.
int indexOf(const uint32_t* table, int n, int value) {
    for (int i = 0; i < n; ++i)
        if (static_cast<int>(table[i]) == value) return i;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <in.raw|-> <out.mp2> <kbit/s> <sampling Hz> [crc]\n", argv[0]);
        return 2;
    }
    const int bitrateIndex = indexOf(layer2BitRateKbps, 15, std::atoi(argv[3]));
    const int samplingIndex = indexOf(samplingFrequencyHz, 3, std::atoi(argv[4]));
    // The flag is inverted, as in the MPEG audio header: 0 means that a CRC is present, 1 that
    // there is none.
    const int protection = argc > 5 && std::strcmp(argv[5], "crc") == 0 ? 0 : 1;
    // Bit rate index 0 is refused along with -1, while sampling index 0 is a valid choice.
    if (bitrateIndex < 1 || samplingIndex < 0) {
        std::fprintf(stderr, "unsupported rate %s kbit/s or sampling frequency %s Hz\n", argv[3], argv[4]);
        return 2;
    }
    FILE* in = std::strcmp(argv[1], "-") == 0 ? stdin : std::fopen(argv[1], "rb");
    FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out) {
        std::fprintf(stderr, "cannot open %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<uint8_t> pcm;
    uint8_t chunk[65536];
    size_t n;
    // The whole input is in memory before t0 is taken, so reading it does not count in the CPU
    // figure.
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        pcm.insert(pcm.end(), chunk, chunk + n);

    const double t0 = cpuSeconds();
    int rc = 0;
    {
        CReorderAudio reorder;
        CEncodeAudio encode;
        FileSink sink(out);
        reorder.SetNextStage(&encode, 0);
        encode.SetNextStage(&sink, 0);
        // Starts the stages from the end of the chain backwards, so that each one's receiver is
        // started before it. The first failure skips the remaining starts.
        if (!encode.SetConfiguration(bitrateIndex, samplingIndex, 0, protection, 1) || !sink.StartLoop() ||
            !encode.StartLoop() || !reorder.StartLoop()) {
            std::fprintf(stderr, "the audio chain did not start\n");
            return 1;
        }
        const size_t block = 8192;
        // The last block may be short: 20000 bytes go in as 8192, 8192 and 3616.
        for (size_t at = 0; at < pcm.size(); at += block)
            reorder.PushInputData(pcm.data() + at, static_cast<uint32_t>(std::min(block, pcm.size() - at)),
                                  0);
        // The empty push has to follow the last data; the loop below then waits for the sink to
        // leave STATE_RUNNING.
        reorder.PushInputData(nullptr, 0, 0);
        while (sink.IsRunning() && sink.State() == STATE_RUNNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        reorder.StopAndWait();
        encode.StopAndWait();
        sink.StopAndWait();
        if (sink.State() != STATE_FINISHED) rc = 1;
        // Taken after all three stages have stopped, so their remaining work is included.
        const double cpu = cpuSeconds() - t0;
        std::printf("frames %ld cpu %.4f s frames/cpu-s %.1f\n", sink.frames, cpu, sink.frames / cpu);
    }
    // The stages were destroyed at the end of the block above, so none of them still holds the
    // file when it is closed.
    std::fclose(out);
    return rc;
}
