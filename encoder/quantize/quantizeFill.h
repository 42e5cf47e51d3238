#pragma once
// Fillers of the quantiser level-kernel table, one per instruction-set level.

#include "quantize/quantize.h"

namespace quenmark {

void fillQuantKernelsScalar(QuantKernels& table);
// Each level's filler lives in that level's namespace (tvs_isa_sources).
namespace sse2 {
void fillQuantKernelsSse2(QuantKernels& table);
}
namespace avx2 {
void fillQuantKernelsAvx2(QuantKernels& table);
}

}  // namespace quenmark
