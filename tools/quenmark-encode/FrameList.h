#pragma once
// The --frames list: which frame numbers of the input are pushed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace encodeDriver {

// Frame numbers to push, as sorted, merged ranges [first, last].
struct FrameList {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    bool all = true;

    bool contains(uint64_t n) const {
        if (all) return true;
        for (const auto& r : ranges)
            if (n >= r.first && n <= r.second) return true;
        return false;
    }
    bool pastEnd(uint64_t n) const { return !all && (ranges.empty() || n > ranges.back().second); }
};

// Reads "0-99,103-299"; an empty text means every frame. Fails on a bad list.
FrameList parseFrames(const std::string& text);

}  // namespace encodeDriver
