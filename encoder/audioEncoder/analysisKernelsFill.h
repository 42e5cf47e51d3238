#pragma once
// Fillers of the analysis kernel table, one per instruction-set level.

#include "audioEncoder/analysisKernels.h"

namespace quenmark {

void fillAnalysisKernelsScalar(AnalysisKernels& table);
void fillAnalysisKernelsSse2(AnalysisKernels& table);
void fillAnalysisKernelsAvx2(AnalysisKernels& table);

}  // namespace quenmark
