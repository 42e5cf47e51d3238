#pragma once
// Fillers of the analysis kernel table, one per instruction-set level.

#include "audioEncoder/analysisKernels.h"

namespace quenmark {

void fillAnalysisKernelsScalar(AnalysisKernels& table);
// Each level's filler lives in that level's namespace (tvs_isa_sources).
namespace sse2 {
void fillAnalysisKernelsSse2(AnalysisKernels& table);
}
namespace avx2 {
void fillAnalysisKernelsAvx2(AnalysisKernels& table);
}

}  // namespace quenmark
