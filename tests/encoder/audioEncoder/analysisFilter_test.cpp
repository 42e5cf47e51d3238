#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audioEncoder/audioEncoder.h"

using namespace quenmark;

namespace {

// The subband analysis evaluated as written: window, partial sums, matrixing with the
// cosine of every term, in long double.
void directAnalysis(const double* buffer, long double (*out)[kSamplesPerSubband]) {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int block = 0; block < kSamplesPerSubband; ++block) {
        long double z[512];
        for (int i = 0; i < 512; ++i)
            z[i] =
                static_cast<long double>(kAnalysisWindow[i]) * buffer[kHistorySamples + 32 * block + 31 - i];
        long double y[64];
        for (int k = 0; k < 64; ++k) {
            y[k] = 0;
            for (int j = 0; j < 8; ++j)
                y[k] += z[k + 64 * j];
        }
        for (int i = 0; i < 32; ++i) {
            long double s = 0;
            for (int k = 0; k < 64; ++k)
                s += std::cos((2 * i + 1) * (k - 16) * pi / 64) * y[k];
            out[i][block] = s;
        }
    }
}

TEST(AnalysisFilter, MatchesTheDirectFormulaOnRandomInput) {
    std::mt19937 rng(11172);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<double> buffer(kAnalysisBufferSize);
    double worst = 0.0;
    for (int trial = 0; trial < 4; ++trial) {
        for (double& x : buffer)
            x = sample(rng);
        double fast[kSubbands][kSamplesPerSubband];
        long double direct[kSubbands][kSamplesPerSubband];
        afilter3(buffer.data(), fast);
        directAnalysis(buffer.data(), direct);
        for (int i = 0; i < kSubbands; ++i)
            for (int b = 0; b < kSamplesPerSubband; ++b)
                worst = std::max(worst, static_cast<double>(std::fabs(fast[i][b] - direct[i][b])));
    }
    EXPECT_LE(worst, 1e-9);
}

TEST(AnalysisFilter, UsesHistoryAcrossFrames) {
    // A frame of silence after a loud frame still shows the loud frame's tail in its first
    // blocks, and nothing once the window has passed it.
    AudioEncoder enc;
    clearAnalysisBuffers(enc);
    std::vector<int16_t> pcm(2 * kSamplesPerFrame);
    for (int i = 0; i < kSamplesPerFrame; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(20000 * std::sin(i * 0.3));
    preemph(enc, pcm.data(), kSamplesPerFrame, 2);
    afilter3(enc.analysis[0], enc.subband[0]);
    shiftHistory(enc);
    preemph(enc, nullptr, 0, 2);
    afilter3(enc.analysis[0], enc.subband[0]);
    double early = 0.0, late = 0.0;
    for (int i = 0; i < kSubbands; ++i) {
        early = std::max(early, std::fabs(enc.subband[0][i][0]));
        late = std::max(late, std::fabs(enc.subband[0][i][20]));  // 512 samples later
    }
    EXPECT_GT(early, 100.0);
    EXPECT_EQ(late, 0.0);
}

TEST(AnalysisWindow, HasTheSymmetryOfItsPrototype) {
    // C[i] (-1)^floor(i/64) is a symmetric low-pass prototype: h[i] = h[512 - i]. A slip in
    // any coefficient of the table breaks it.
    auto h = [](int i) { return kAnalysisWindow[i] * ((i / 64) % 2 ? -1.0 : 1.0); };
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(h(i), h(512 - i)) << "C[" << i << "]";
    EXPECT_EQ(kAnalysisWindow[0], 0.0);
    EXPECT_EQ(kAnalysisWindow[256], 0.035780907);
    double sum = 0.0;
    for (int i = 0; i < 512; ++i)
        sum += h(i);
    EXPECT_NEAR(sum, 2.0, 1e-4);  // the prototype's gain at DC
}

}  // namespace
