#pragma once
// Library-wide options that the kernels read at every call.

#include <atomic>
#include <cstdint>

namespace quenmark {

// 0 or 1: which forward/inverse DCT pair (and matching quantisers) the coder uses.
extern std::atomic<uint32_t> fdctMode;

}  // namespace quenmark
