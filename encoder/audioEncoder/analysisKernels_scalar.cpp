// Scalar reference of the analysis windowing: one sum at a time.

#include "audioEncoder/analysisKernelsFill.h"

namespace quenmark {

namespace {

void windowSums(const double* newest, const double* window, double* y) {
    for (int k = 0; k < 64; ++k) {
        double sum = 0.0;
        for (int j = k; j < 512; j += 64)
            sum += window[j] * newest[-j];
        y[k] = sum;
    }
}

}  // namespace

void fillAnalysisKernelsScalar(AnalysisKernels& t) {
    t.windowSums = windowSums;
}

}  // namespace quenmark
