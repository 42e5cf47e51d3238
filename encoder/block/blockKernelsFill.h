#pragma once
// Fillers of the block kernel table, one per instruction-set level; each overwrites the
// entries it has its own version of.

#include "block/blockKernels.h"

namespace quenmark {

void fillBlockKernelsScalar(BlockKernels& table);
// Each level's filler lives in that level's namespace (tvs_isa_sources).
namespace sse2 {
void fillBlockKernelsSse2(BlockKernels& table);
}
namespace avx2 {
void fillBlockKernelsAvx2(BlockKernels& table);
}

}  // namespace quenmark
