#pragma once
// Support for the kernel equality tests: a seed printed and overridable, iteration counts,
// the SIMD levels to compare, and buffers with guard bytes around the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shared/kernelIsa.h"

using namespace quenmark;

namespace checkasm {

// QUENMARK_CHECKASM_SEED=<n> repeats a run; otherwise a fresh seed, printed so it can be.
inline uint32_t seed() {
    static const uint32_t value = [] {
        const char* env = std::getenv("QUENMARK_CHECKASM_SEED");
        const uint32_t s =
            env && *env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 0)) : std::random_device{}();
        std::printf("checkasm seed %u (repeat with QUENMARK_CHECKASM_SEED=%u)\n", s, s);
        return s;
    }();
    return value;
}

// QUENMARK_CHECKASM_ITERATIONS=<n> overrides the number of random cases per kernel.
inline int iterations(int normal) {
    const char* env = std::getenv("QUENMARK_CHECKASM_ITERATIONS");
    if (env && *env) return std::max(1, std::atoi(env));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return normal / 10;
#else
    return normal;
#endif
}

// Levels above scalar that this processor runs.
inline std::vector<KernelIsa> simdLevels() {
    std::vector<KernelIsa> v;
    for (KernelIsa isa : {KernelIsa::sse2, KernelIsa::avx2})
        if (kernelIsaAvailable(isa)) v.push_back(isa);
    return v;
}

// xorshift64*: cheap enough to fill every byte of 100,000 cases per kernel.
struct Rng {
    uint64_t state;
    explicit Rng(uint32_t s) : state(0x9E3779B97F4A7C15ull ^ (uint64_t{s} << 1 | 1)) {}
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    int range(int lo, int hi) {
        return lo + static_cast<int>((next() >> 33) % static_cast<uint64_t>(hi - lo + 1));
    }
    uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }
};

// How a case fills its inputs: random, or one of the extremes.
enum class Fill { random, zero, max, alternate };
inline Fill fillFor(int iteration) {
    switch (iteration % 16) {
        case 1:
            return Fill::zero;
        case 2:
            return Fill::max;
        case 3:
            return Fill::alternate;
        default:
            return Fill::random;
    }
}

inline void fillBytes(uint8_t* p, size_t n, Fill f, Rng& r) {
    if (f == Fill::random) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const uint64_t v = r.next();
            std::memcpy(p + i, &v, 8);
        }
        for (; i < n; ++i)
            p[i] = r.byte();
        return;
    }
    for (size_t i = 0; i < n; ++i)
        switch (f) {
            case Fill::zero:
                p[i] = 0;
                break;
            case Fill::max:
                p[i] = 255;
                break;
            case Fill::alternate:
                p[i] = (i & 1) ? 255 : 0;
                break;
            default:
                p[i] = r.byte();
        }
}

// 16-bit values: within [lo, hi] for random fills; extremes use the full 16-bit range.
inline void fillShorts(int16_t* p, size_t n, Fill f, Rng& r, int lo, int hi) {
    for (size_t i = 0; i < n; ++i)
        switch (f) {
            case Fill::zero:
                p[i] = 0;
                break;
            case Fill::max:
                p[i] = (i & 2) ? 32767 : -32768;
                break;
            case Fill::alternate:
                p[i] = static_cast<int16_t>((i & 1) ? hi : lo);
                break;
            default:
                p[i] = static_cast<int16_t>(r.range(lo, hi));
        }
}

// A byte area with guard bytes before and after; `base` is the usable part.
class Guarded {
  public:
    static constexpr size_t kGuard = 64;
    explicit Guarded(size_t size, uint8_t pattern = 0xA5) : bytes_(size + 2 * kGuard, pattern), size_(size) {}
    void reset(uint8_t pattern = 0xA5) { std::fill(bytes_.begin(), bytes_.end(), pattern); }
    uint8_t* base() { return bytes_.data() + kGuard; }
    template <typename T>
    T* as() {
        return reinterpret_cast<T*>(base());
    }
    size_t size() const { return size_; }
    const std::vector<uint8_t>& all() const { return bytes_; }
    std::vector<uint8_t>& all() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t size_;
};

// Index of the first differing byte, or -1.
inline long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) return -1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return static_cast<long>(std::min(a.size(), b.size()));
}

}  // namespace checkasm
