/*
 * Keeps one shared card from the first successful start until the matching last free, and passes
 * tuner writes to it in between.
 */
#include "Cardlink.h"

#include <memory>
#include <mutex>

#include "CardDevices.h"

namespace {

struct State {
    std::mutex mutex;
    uint32_t starts = 0;
    std::shared_ptr<devices::Card> card;  // while started
};

State& state() {
    static State s;
    return s;
}

}  // namespace

extern "C" {

int32_t CARD_HWInit() noexcept {
    try {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.starts == 0) {
            s.card = devices::CurrentCard();
            if (!s.card) return 0;
        }
        ++s.starts;
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t CARD_Free() noexcept {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.starts == 0) return 0;
    if (--s.starts == 0) s.card.reset();
    return 1;
}

int32_t CARD_I2CWriteDWord(uint32_t address, uint32_t divider, uint32_t control) noexcept {
    try {
        // The pointer is copied under the lock but the write runs outside it, so a slow write does
        // not hold up the other calls, and a free meanwhile cannot destroy the card.
        std::shared_ptr<devices::Card> card;
        {
            auto& s = state();
            std::lock_guard lock(s.mutex);
            card = s.card;
        }
        return card && card->WriteTunerI2C(address, divider, control) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
}
