// AVX2 versions of the 8x8 transforms: two blocks per pass (filled in later steps).

#include "dct/dctFill.h"

void fillDctKernelsAvx2(DctKernels&) {}
