// Scalar references of the input row kernels.
#include "CInputVideo/inputKernels_scalar.h"

namespace quenmark {

void fillInputKernelsScalar(InputKernels& table) {
    using namespace scalarref;
    table.yuy2 = {luma<0>, lumaAverage<0>, chroma<0>, chromaAverage<0>};
    table.uyvy = {luma<1>, lumaAverage<1>, chroma<1>, chromaAverage<1>};
    table.rgb24 = {rgbLuma<3>, rgbLumaChroma<3>};
    table.rgb32 = {rgbLuma<4>, rgbLumaChroma<4>};
}

}  // namespace quenmark
