#pragma once
// The windowing step of the audio analysis filter, the costly part of its 32 subbands: for
// k = 0..63, y[k] = sum of window[j] * newest[-j] over j = k, k + 64, ..., k + 448, summed in
// that order from 0. Every level keeps each sum's order and rounds every product and sum to
// double (no fused multiply-add), so all give the same bits.

#include "shared/kernelIsa.h"

namespace quenmark {

struct AnalysisKernels {
    void (*windowSums)(const double* newest, const double* window, double* y);
};

// The table in use, filled in rising ISA order.
const AnalysisKernels& analysisKernels();
// One level's table for the equality test and benchmark; null when the level is not available.
const AnalysisKernels* analysisKernelsFor(KernelIsa isa);

}  // namespace quenmark
