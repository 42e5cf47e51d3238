/*
 * Stores each event twice under one mutex: in a queue that Take empties and in a history that
 * reading leaves intact.
 */
#include "EventLog.h"

namespace media {

void EventLog::Push(const GraphEvent& e) {
    {
        std::lock_guard lock(mutex_);
        // Trimming before the push keeps both at 256 at most: with none taken, event 257 drops
        // event 1.
        if (pending_.size() == kCapacity) pending_.pop_front();
        if (history_.size() == kCapacity) history_.pop_front();
        pending_.push_back(e);
        history_.push_back(e);
    }
    arrived_.notify_all();
}

bool EventLog::Take(GraphEvent* out, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // One event may wake several readers; those that find the queue empty go on waiting.
    if (!arrived_.wait_for(lock, wait, [&] { return !pending_.empty(); })) return false;
    *out = pending_.front();
    pending_.pop_front();
    return true;
}

std::vector<GraphEvent> EventLog::History() const {
    std::lock_guard lock(mutex_);
    return {history_.begin(), history_.end()};
}

void EventLog::Clear() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    history_.clear();
}

}  // namespace media
