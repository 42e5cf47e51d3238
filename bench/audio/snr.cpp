// Signal-to-noise ratio of a decoded stream against its source, both raw 16-bit interleaved
// stereo. The decoded signal is first aligned: the lag (0..maxlag sample pairs) that gives the
// smallest error over a stretch of the signal is taken.
//   snr <source.raw> <decoded.raw> [maxlag]
// Prints "snr <dB> lag <pairs>".

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<int16_t> load(const char* path) {
    std::vector<int16_t> v;
    FILE* f = std::fopen(path, "rb");
    if (!f) return v;
    int16_t buf[8192];
    size_t n;
    while ((n = std::fread(buf, sizeof(int16_t), 8192, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    std::fclose(f);
    return v;
}

// Error energy and signal energy of x[i] against y[i + lag] over pairs [from, to).
void compare(const std::vector<int16_t>& x, const std::vector<int16_t>& y, size_t lag, size_t from, size_t to,
             double& signal, double& error) {
    signal = error = 0.0;
    for (size_t i = 2 * from; i < 2 * to; ++i) {
        const double a = x[i];
        const double b = (i + 2 * lag) < y.size() ? y[i + 2 * lag] : 0.0;
        signal += a * a;
        error += (a - b) * (a - b);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <source.raw> <decoded.raw> [maxlag | lag=N]\n", argv[0]);
        return 2;
    }
    const auto x = load(argv[1]);
    const auto y = load(argv[2]);
    const bool fixedLag = argc > 3 && std::strncmp(argv[3], "lag=", 4) == 0;
    const size_t maxLag = fixedLag ? 2000 : (argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2000);
    const size_t pairs = x.size() / 2;
    if (pairs < 4 * 4800 || y.size() < 2 * (pairs / 2)) {
        std::fprintf(stderr, "signals too short\n");
        return 1;
    }
    // Align on the first two seconds: with the onset in it, a periodic signal has one best lag.
    const size_t from = 0;
    const size_t to = std::min<size_t>(96000, pairs - maxLag);
    size_t best = fixedLag ? std::strtoul(argv[3] + 4, nullptr, 10) : 0;
    double bestError = -1.0;
    for (size_t lag = 0; !fixedLag && lag <= maxLag; ++lag) {
        double s, e;
        compare(x, y, lag, from, to, s, e);
        if (bestError < 0 || e < bestError) {
            bestError = e;
            best = lag;
        }
    }
    // Whole signal but the last frames' worth, which the decoded stream may lack after the lag.
    double s, e;
    compare(x, y, best, 0, pairs - std::min(pairs, maxLag), s, e);
    std::printf("snr %.2f lag %zu\n", e > 0 ? 10.0 * std::log10(s / e) : 999.0, best);
    return 0;
}
