#pragma once
// Inside the platform library only: the manual clock's state as the blocking code sees it.

#include <cstdint>
#include <optional>

namespace platform_impl {
class Waiter;
}

namespace platform_impl::manual {

bool installed();
int64_t now();
bool autoAdvance();
// Moves the manual clock to `ns` when that is later, waking what fell due.
void advanceTo(int64_t ns);
// Wall time (ns since the epoch, UTC) minus boot time while the manual clock is installed.
int64_t wallOffset();
void setWallOffset(int64_t ns);

// A waiter about to block registers itself, so that installing, removing or moving the manual
// clock can wake it.
enum class Block { AlreadyDue, Manual, Real };
Block enter(Waiter* waiter, std::optional<int64_t> deadlineNs);
void leave(Waiter* waiter);

}  // namespace platform_impl::manual
