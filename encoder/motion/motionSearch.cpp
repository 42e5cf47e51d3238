#include "motion/motionSearch.h"

#include <algorithm>

#include <emmintrin.h>

#include "dfd/dfd.h"

namespace quenmark {

namespace motion {
namespace {

// The choice rule shared by every search.
class Best {
  public:
    void consider(int dx, int dy, uint32_t error) {
        const int64_t distance = int64_t(dx) * dx + int64_t(dy) * dy;
        if (found_ && (error > result_.error || (error == result_.error && distance >= distance_))) return;
        found_ = true;
        result_ = {dx, dy, error};
        distance_ = distance;
    }
    const SearchResult& result() const { return result_; }

  private:
    bool found_ = false;
    SearchResult result_;
    int64_t distance_ = 0;
};

// Displacements that keep the block inside the picture and the vector codable.
struct Window {
    int minDx, maxDx, minDy, maxDy;
    bool contains(int dx, int dy) const { return dx >= minDx && dx <= maxDx && dy >= minDy && dy <= maxDy; }
};

Window window(const SearchPlanes& p, int x, int y, int reachX, int reachY) {
    return {std::max(-reachX, -x), std::min(reachX, p.width - 16 - x), std::max(-reachY, -y),
            std::min(reachY, p.height - 16 - y)};
}

const uint8_t* at(const uint8_t* plane, ptrdiff_t stride, int x, int y) {
    return plane + static_cast<ptrdiff_t>(y) * stride + x;
}

}  // namespace

VectorRange codableRange(uint32_t mpegStandard) {
    return mpegStandard == 1 ? VectorRange{63, 63} : VectorRange{1023, 255};
}

int clipComponent(int halfPel, int limit) {
    return std::clamp(halfPel, -limit, limit);
}

SearchResult zeroSearch(const SearchPlanes& p, int x, int y) {
    const dfd::DfdKernels& k = dfd::dfdKernels();
    alignas(32) uint8_t gathered[dfd::kGatheredSub32];
    k.setInput_dfd16x16_sub32_sse(at(p.cur, p.stride, x, y), p.stride, gathered);
    return {0, 0, k.dfd16x16_sub32_MB(gathered, at(p.ref, p.stride, x, y), p.stride)};
}

SearchResult fullSearch(const SearchPlanes& p, int x, int y, uint32_t range, VectorRange codable) {
    const dfd::DfdKernels& k = dfd::dfdKernels();
    // The error is dfd16x16_sub32; gathering the current block once gives the same sums.
    alignas(32) uint8_t gathered[dfd::kGatheredSub32];
    k.setInput_dfd16x16_sub32_sse(at(p.cur, p.stride, x, y), p.stride, gathered);
    const int d = static_cast<int>(std::min(range, kMaxSearchParameter));
    const Window w = window(p, x, y, std::min(d, codable.horizontal / 2), std::min(d, codable.vertical / 2));
    Best best;
    for (int dy = w.minDy; dy <= w.maxDy; ++dy) {
        const uint8_t* row = at(p.ref, p.stride, x, y + dy);
        for (int dx = w.minDx; dx <= w.maxDx; ++dx)
            best.consider(dx, dy, k.dfd16x16_sub32_MB(gathered, row + dx, p.stride));
    }
    return best.result();
}

SearchResult asymPredStarSearch(const SearchPlanes& p, int x, int y, uint32_t starSize, int mbColumn,
                                int mbRow, std::span<const Displacement> predictors) {
    const dfd::DfdKernels& k = dfd::dfdKernels();
    const int d = static_cast<int>(std::min(starSize, kMaxSearchParameter));
    const Displacement even[5] = {{1, 0}, {0, 1}, {-d, 0}, {0, -d}, {0, 0}};
    const Displacement odd[5] = {{0, 0}, {d, 0}, {0, d}, {-1, 0}, {0, -1}};
    const Displacement* star = ((mbColumn + mbRow) & 1) ? odd : even;

    const uint8_t* block = at(p.cur, p.stride, x, y);
    // The searches run along a row of macroblocks and meet each current block once: fetching
    // the block two ahead now hides the wait for it.
    if (x + 48 <= p.width)
        for (int r = 0; r < 16; ++r) {
            __builtin_prefetch(at(p.cur, p.stride, x + 32, y + r));
            __builtin_prefetch(at(p.ref, p.stride, x + 32, y + r));
        }

    const Window inside = window(p, x, y, p.width + p.height, p.width + p.height);
    // A repeated candidate has the same error and distance and can never win, so it need not
    // be evaluated; evaluating it anyway changes nothing either. Repeats are common and
    // unpredictable: the distinct candidates are listed without branches, then evaluated in the
    // order met. A small table remembers the keys seen, one per slot, a newer key replacing an
    // older one in its slot: a forgotten key at worst costs one evaluation more, and an exact
    // key match never drops a new candidate. Components stay within +/-(width + height), far
    // from the empty key.
    constexpr uint32_t kEmpty = 0x80008000u;
    constexpr int kSlotBits = 6;
    alignas(16) uint32_t slots[1 << kSlotBits];
    for (int i = 0; i < (1 << kSlotBits); i += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(slots + i), _mm_set1_epi32(static_cast<int>(kEmpty)));
    constexpr int kList = 64;
    Displacement listed[kList];
    int count = 0;
    Best best;
    auto evaluateListed = [&] {
        const uint8_t* refs[kList];
        uint32_t errors[kList];
        for (int i = 0; i < count; ++i)
            refs[i] = at(p.ref, p.stride, x + listed[i].dx, y + listed[i].dy);
        k.dfd16x16_many(block, refs, count, p.stride, errors);
        for (int i = 0; i < count; ++i)
            best.consider(listed[i].dx, listed[i].dy, errors[i]);
        count = 0;
    };
    for (size_t n = 0; n < predictors.size(); ++n) {
        // A predictor met before brings only repeats (the neighbours often share a vector).
        const Displacement pred = predictors[n];
        bool again = false;
        for (size_t m = 0; m < n && m < 8; ++m)
            again |= predictors[m].dx == pred.dx && predictors[m].dy == pred.dy;
        if (again) continue;
        if (count > kList - 5) evaluateListed();
        for (int i = 0; i < 5; ++i) {
            const int dx = pred.dx + star[i].dx, dy = pred.dy + star[i].dy;
            if (!inside.contains(dx, dy)) continue;
            const uint32_t key = static_cast<uint32_t>(dx) << 16 | (static_cast<uint32_t>(dy) & 0xFFFFu);
            uint32_t& slot = slots[(key * 0x9E3779B1u) >> (32 - kSlotBits)];
            const bool repeated = slot == key;
            slot = key;
            listed[count] = {dx, dy};
            count += repeated ? 0 : 1;
        }
    }
    evaluateListed();
    return best.result();
}

SearchResult stepsearch(const SearchPlanes& p, int x, int y, VectorRange codable) {
    const dfd::DfdKernels& k = dfd::dfdKernels();
    alignas(32) uint8_t gathered[dfd::kGatheredSub64];
    k.setInput_dfd16x16_sub64_sse(at(p.cur, p.stride, x, y), p.stride, gathered);
    const Window w = window(p, x, y, codable.horizontal / 2, codable.vertical / 2);
    Best best;
    auto evaluate = [&](int dx, int dy) {
        if (w.contains(dx, dy))
            best.consider(dx, dy,
                          k.dfd16x16_sub64_MB(gathered, at(p.ref, p.stride, x + dx, y + dy), p.stride));
    };
    for (int dy = -8; dy <= 8; dy += 4)
        for (int dx = -8; dx <= 8; dx += 4)
            evaluate(dx, dy);
    for (int step : {2, 1}) {
        // The centre is the best so far: evaluating it again changes nothing.
        const SearchResult centre = best.result();
        for (int dy = centre.dy - step; dy <= centre.dy + step; dy += step)
            for (int dx = centre.dx - step; dx <= centre.dx + step; dx += step)
                if (dx != centre.dx || dy != centre.dy) evaluate(dx, dy);
    }
    return best.result();
}

}  // namespace motion

}  // namespace quenmark
