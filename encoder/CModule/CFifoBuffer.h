#pragma once
// The queue between two stages: one producer, one consumer, optionally bounded.
// Blocks are malloc'd. A block handed to a queue without the copy flag belongs to the
// queue from the call on, whether or not the push succeeds.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "semaphore/Semaphore.h"

namespace quenmark {

struct FifoNode {
    FifoNode* next;
    void* data;  // null with length 0: the end-of-stream marker
    uint32_t length;
    uint32_t user;
};

class CFifoBuffer {
  public:
    enum Error : uint32_t {
        FIFO_OK = 0,
        FIFO_ABORTED = 1,
        FIFO_NO_MEMORY = 2,
        FIFO_NO_SEMAPHORES = 3,
        FIFO_WAIT_FAILED = 4,
    };

    CFifoBuffer() = default;
    ~CFifoBuffer();
    CFifoBuffer(const CFifoBuffer&) = delete;
    CFifoBuffer& operator=(const CFifoBuffer&) = delete;

    // capacity 0 = unbounded; copy 1 = Push stores a copy of the caller's data.
    [[nodiscard]] uint32_t Create(uint32_t capacity, uint32_t copy);
    // Frees every queued block. Any thread still waiting in Push or Pop fails (aborted)
    // and has left before the semaphores go.
    void Close();
    uint32_t Push(void* data, uint32_t length, uint32_t user);
    [[nodiscard]] uint32_t Pop(void** data, uint32_t* length, uint32_t* user);
    // Wakes the waiting producer and consumer; both, and every later call, fail with FIFO_ABORTED.
    void Abort();

    uint32_t LastError() const { return lastError_.load(); }
    uint32_t Count() const;
    bool CopyFlag() const { return copy_ != 0; }

  private:
    // Keeps Close from destroying semaphores that a Push or Pop is still using.
    class Use;

    uint32_t fail(uint32_t error);
    void freeNodes();

    std::unique_ptr<platform::Semaphore> freeSlots_;  // bounded queues only
    std::unique_ptr<platform::Semaphore> filled_;
    mutable std::mutex list_;  // guards head_, tail_, count_
    FifoNode* head_ = nullptr;
    FifoNode* tail_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    std::atomic<uint32_t> lastError_{0};
    std::atomic<uint32_t> abort_{0};
    uint32_t copy_ = 1;

    std::mutex useMutex_;
    std::condition_variable useDone_;
    int users_ = 0;
};

}  // namespace quenmark
