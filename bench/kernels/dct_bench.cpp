// Transforms of a whole 720 x 480 coefficient picture (1350 macroblocks, 8100 blocks); the
// "_mostlyZero" forms leave two blocks in three at 0, as predicted pictures have them.

#include <vector>

#include "bench/kernels/kernelLevels.h"
#include "dct/dct.h"

using namespace quenmark;

namespace {

// 720 / 16 = 45 by 480 / 16 = 30 gives the 1350 macroblocks, each with four luma and two chroma
// blocks.
constexpr size_t kBlocks = 1350 * 6;

using Fn = void (*)(int16_t*, size_t);

// The pick function is called inside the benchmark, because the table to choose from depends on
// the level of the run. The values argument is the number of coefficients in a block, 64 or 16,
// and sizes the picture.
void reg(const char* name, Fn (*pick)(const DctKernels&), size_t values, bool mostlyZero = false) {
    registerPerLevel(std::string("dct/") + name,
                     [pick, values, mostlyZero](benchmark::State& s, KernelIsa isa) {
                         const Fn fn = pick(*dctKernelsFor(isa));
                         std::vector<int16_t> picture(kBlocks * values), work(kBlocks * values);
                         // Coefficients stay within -255 to 255: i = 0 gives -255, and i = 14
                         // gives 518 % 511 - 255 = -248.
                         for (size_t i = 0; i < picture.size(); ++i)
                             picture[i] = static_cast<int16_t>((i * 37) % 511 - 255);
                         // i / values is the block number, so blocks 0, 3, 6 and so on keep their
                         // coefficients while the two after each become 0.
                         if (mostlyZero)
                             for (size_t i = 0; i < picture.size(); ++i)
                                 if ((i / values) % 3 != 0) picture[i] = 0;
                         for (auto _ : s) {
                             // The transform works in place, so its input is copied back each
                             // time, with the clock stopped; otherwise later iterations would
                             // transform earlier output.
                             s.PauseTiming();
                             work = picture;
                             s.ResumeTiming();
                             fn(work.data(), kBlocks);
                             benchmark::ClobberMemory();
                         }
                         // Counts blocks, not pictures, so the 8x8 and 4x4 rates are both per
                         // block.
                         s.SetItemsProcessed(s.iterations() * kBlocks);
                     });
}

const bool registered = [] {
    reg(
        "fwddct_8x8_mode0", [](const DctKernels& k) { return k.fwddct_8x8[0]; }, 64);
    reg(
        "fwddct_8x8_mode1", [](const DctKernels& k) { return k.fwddct_8x8[1]; }, 64);
    reg(
        "revdct_8x8_mode0", [](const DctKernels& k) { return k.revdct_8x8[0]; }, 64);
    reg(
        "revdct_8x8_mode1", [](const DctKernels& k) { return k.revdct_8x8[1]; }, 64);
    reg(
        "fwddct_8x8_mode0_mostlyZero", [](const DctKernels& k) { return k.fwddct_8x8[0]; }, 64, true);
    reg(
        "revdct_8x8_mode0_mostlyZero", [](const DctKernels& k) { return k.revdct_8x8[0]; }, 64, true);
    reg(
        "fwddct_4x4", [](const DctKernels& k) { return k.fwddct_4x4; }, 16);
    reg(
        "revdct_4x4", [](const DctKernels& k) { return k.revdct_4x4; }, 16);
    return true;
}();

}  // namespace
