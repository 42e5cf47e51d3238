// SSE2 versions of the transforms (filled in later steps).

#include "dct/dctFill.h"

void fillDctKernelsSse2(DctKernels&) {}
