// SSE2 versions of the block kernels (filled in later steps).

#include "block/blockKernelsFill.h"

void fillBlockKernelsSse2(BlockKernels&) {}
