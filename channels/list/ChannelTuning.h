#pragma once
// What a position's tuneCh tunes: antenna channel 1..62, or cable channel C13..C63 stored as
// 100 + n; anything else tunes nothing (0 is an unused position).

#include <cstdint>
#include <optional>

namespace dialbook {

struct ChannelTuning {
    bool cable;
    uint32_t channel;
};

inline std::optional<ChannelTuning> tuningOf(uint32_t tuneCh) {
    if (tuneCh >= 1 && tuneCh <= 62) return ChannelTuning{false, tuneCh};
    if (tuneCh >= 113 && tuneCh <= 163) return ChannelTuning{true, tuneCh - 100};
    return std::nullopt;
}

}  // namespace dialbook
