#include "CInputVideo/inputKernels.h"

#include "cpu/CpuFeatures.h"

namespace quenmark {

namespace {

InputKernels build(SimdLevel level, const platform::CpuFeatures& cpu) {
    InputKernels table{};
    fillInputKernelsScalar(table);
    if (level >= SimdLevel::Sse2 && cpu.sse2) fillInputKernelsSse2(table);
    if (level >= SimdLevel::Avx2 && cpu.avx2) fillInputKernelsAvx2(table);
    return table;
}

}  // namespace

const InputKernels& inputKernels() {
    static const InputKernels table = build(SimdLevel::Avx2, platform::simdFeatures());
    return table;
}

InputKernels inputKernelsAt(SimdLevel level) {
    return build(level, platform::cpuFeatures());
}

bool simdLevelAvailable(SimdLevel level) {
    const platform::CpuFeatures& cpu = platform::cpuFeatures();
    switch (level) {
        case SimdLevel::Scalar:
            return true;
        case SimdLevel::Sse2:
            return cpu.sse2;
        case SimdLevel::Avx2:
            return cpu.avx2;
    }
    return false;
}

}  // namespace quenmark
