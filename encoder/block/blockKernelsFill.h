#pragma once
// Fillers of the block kernel table, one per instruction-set level; each overwrites the
// entries it has its own version of.

#include "block/blockKernels.h"

namespace quenmark {

void fillBlockKernelsScalar(BlockKernels& table);
void fillBlockKernelsSse2(BlockKernels& table);
void fillBlockKernelsAvx2(BlockKernels& table);

}  // namespace quenmark
