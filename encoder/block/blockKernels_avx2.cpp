// AVX2 versions of the block kernels that gain from 32-byte rows (filled in later steps).

#include "block/blockKernelsFill.h"

void fillBlockKernelsAvx2(BlockKernels&) {}
