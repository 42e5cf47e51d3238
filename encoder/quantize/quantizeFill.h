#pragma once
// Fillers of the quantiser level-kernel table, one per instruction-set level.

#include "quantize/quantize.h"

namespace quenmark {

void fillQuantKernelsScalar(QuantKernels& table);
void fillQuantKernelsSse2(QuantKernels& table);
void fillQuantKernelsAvx2(QuantKernels& table);

}  // namespace quenmark
