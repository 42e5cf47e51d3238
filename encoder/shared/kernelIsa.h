#pragma once

namespace quenmark {

// Instruction-set levels of the pixel, DCT and quantiser kernels. Every kernel table is filled
// in rising order: scalar reference first, then whatever the processor (and QUENMARK_NOSIMD)
// allows on top of it.

enum class KernelIsa { scalar = 0, sse2 = 1, avx2 = 2 };

// True when kernels of this level may run here (scalar always).
bool kernelIsaAvailable(KernelIsa isa);

// "scalar", "sse2" or "avx2".
const char* kernelIsaName(KernelIsa isa);

// The highest level in use by the dispatch tables.
KernelIsa kernelIsaInUse();

}  // namespace quenmark
