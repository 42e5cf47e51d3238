#pragma once
// The graph's events: a bounded queue that readers take events from (oldest first, with a wait) and
// a bounded history of everything raised. When full, the oldest entry is dropped.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace media {

struct GraphEvent {
    int32_t code = 0;
    int64_t param1 = 0;
    int64_t param2 = 0;
    friend bool operator==(const GraphEvent&, const GraphEvent&) = default;
};

class EventLog {
  public:
    static constexpr size_t kCapacity = 256;

    void Push(const GraphEvent& e);
    // The oldest event not yet taken; false when none arrives within `wait`.
    bool Take(GraphEvent* out, std::chrono::milliseconds wait);
    std::vector<GraphEvent> History() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<GraphEvent> pending_;
    std::deque<GraphEvent> history_;
};

}  // namespace media
