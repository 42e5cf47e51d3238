// SSE2 versions of the MPEG-2 level kernels (filled in later steps).

#include "quantize/quantizeFill.h"

void fillQuantKernelsSse2(QuantKernels&) {}
