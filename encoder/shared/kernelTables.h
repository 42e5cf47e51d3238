#pragma once
// The kernel tables of one family: a table per instruction-set level, each filled in rising
// order (the scalar references first, then every level up to it on top), built once.

#include "shared/kernelIsa.h"

namespace quenmark {

template <typename Table, void (*FillScalar)(Table&), void (*FillSse2)(Table&), void (*FillAvx2)(Table&)>
struct KernelTables {
    static Table build(KernelIsa top) {
        Table table{};
        FillScalar(table);
        if (top >= KernelIsa::sse2) FillSse2(table);
        if (top >= KernelIsa::avx2) FillAvx2(table);
        return table;
    }

    // The table of the highest level in use here.
    static const Table& inUse() {
        static const Table table = build(kernelIsaInUse());
        return table;
    }

    // The table with `isa` as the highest level; null when the level is not available here.
    static const Table* upTo(KernelIsa isa) {
        static const Table levels[] = {build(KernelIsa::scalar), build(KernelIsa::sse2),
                                       build(KernelIsa::avx2)};
        const auto index = static_cast<unsigned>(isa);
        return index < 3 && kernelIsaAvailable(isa) ? &levels[index] : nullptr;
    }
};

}  // namespace quenmark
