/*
 * Passes blocks between threads through a linked list guarded by a mutex, with one semaphore
 * counting filled nodes and, in bounded queues, another counting free slots. Push takes a slot,
 * links a node and signals it; Pop waits for a node, unlinks it and gives the slot back. Both
 * check the abort flag again after waiting, since Abort and Close wake them by releasing the
 * semaphores without adding a node. Create must succeed before either can work.
 */
#include "CModule/CFifoBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace quenmark {

namespace {
constexpr uint32_t kSemaphoreMaximum = 1024;
// An unbounded queue must never refuse a push for want of semaphore count.
constexpr uint32_t kUnboundedMaximum = 0x7FFFFFFF;
}  // namespace

// Counts a caller as inside the queue for the length of its scope; Close waits for the count to
// reach zero.
class CFifoBuffer::Use {
  public:
    // Close holds useMutex_ while it tears down, so a new user waits until it is done.
    explicit Use(CFifoBuffer& q) : q_(q) {
        std::lock_guard lock(q_.useMutex_);
        ++q_.users_;
    }
    ~Use() {
        std::lock_guard lock(q_.useMutex_);
        if (--q_.users_ == 0) q_.useDone_.notify_all();
    }

  private:
    CFifoBuffer& q_;
};

CFifoBuffer::~CFifoBuffer() {
    Close();
}

// Returns 0 so that callers can return its result directly. Success leaves the last error as it
// was; only Create resets it.
uint32_t CFifoBuffer::fail(uint32_t error) {
    lastError_ = error;
    return 0;
}

uint32_t CFifoBuffer::Create(uint32_t capacity, uint32_t copy) {
    // Close comes first because it puts the old abort flag back, which the next line then clears.
    Close();
    abort_ = 0;
    lastError_ = FIFO_OK;
    capacity_ = capacity;
    copy_ = copy;
    if (capacity > 0) {
        // Starts with every slot free: with capacity 3 the fourth Push blocks until a Pop.
        freeSlots_ = platform::Semaphore::create(capacity,
                                                 capacity > kSemaphoreMaximum ? capacity : kSemaphoreMaximum);
        if (!freeSlots_) return fail(FIFO_NO_SEMAPHORES);
    }
    filled_ = platform::Semaphore::create(0, capacity > 0 ? kSemaphoreMaximum : kUnboundedMaximum);
    if (!filled_) {
        freeSlots_.reset();
        return fail(FIFO_NO_SEMAPHORES);
    }
    return 1;
}

void CFifoBuffer::freeNodes() {
    std::lock_guard lock(list_);
    while (head_) {
        FifoNode* next = head_->next;
        std::free(head_->data);
        delete head_;
        head_ = next;
    }
    tail_ = nullptr;
    count_ = 0;
}

void CFifoBuffer::Close() {
    // Wake and wait out anyone still inside Push, Pop or Abort before the semaphores go.
    uint32_t wasAborted = abort_.exchange(1);
    std::unique_lock lock(useMutex_);
    // One release wakes one waiter, so the releases are repeated until all users are gone. The
    // timed wait gives up useMutex_, which a leaving user needs to lower the count.
    while (users_ > 0) {
        if (freeSlots_) freeSlots_->release();
        if (filled_) filled_->release();
        useDone_.wait_for(lock, std::chrono::milliseconds(1));
    }
    freeSlots_.reset();
    filled_.reset();
    freeNodes();
    capacity_ = 0;
    // A queue that was aborted stays so after Close, until Create is called.
    abort_ = wasAborted;
}

uint32_t CFifoBuffer::Push(void* data, uint32_t length, uint32_t user) {
    Use use(*this);
    // A null pointer or a zero length makes this an end-of-stream marker, whose node carries no
    // data and a user value of 0.
    const bool isBlock = data != nullptr && length != 0;
    if (!isBlock && !copy_) {
        std::free(data);  // an empty block handed over is still the queue's: it ends here
        data = nullptr;
    }
    // On failure the caller's block is disposed of unless the queue copies.
    auto dispose = [&](uint32_t error, void* copy) {
        std::free(copy);
        if (!copy_) std::free(data);
        return fail(error);
    };
    if (abort_) return dispose(FIFO_ABORTED, nullptr);
    if (!filled_) return dispose(FIFO_NO_SEMAPHORES, nullptr);

    auto* node = new (std::nothrow) FifoNode{nullptr, nullptr, 0, 0};
    if (!node) return dispose(FIFO_NO_MEMORY, nullptr);
    if (isBlock) {
        node->length = length;
        node->user = user;
        if (copy_) {
            node->data = std::malloc(length);
            if (!node->data) {
                delete node;
                return dispose(FIFO_NO_MEMORY, nullptr);
            }
            std::memcpy(node->data, data, length);
        } else {
            node->data = data;
        }
    }
    auto failNode = [&](uint32_t error) {
        void* copy = copy_ ? node->data : nullptr;
        delete node;
        return dispose(error, copy);
    };

    if (freeSlots_) {
        if (freeSlots_->wait() != platform::WaitResult::Signaled) return failNode(FIFO_WAIT_FAILED);
        if (abort_) return failNode(FIFO_ABORTED);
    }
    {
        std::lock_guard lock(list_);
        if (abort_) return failNode(FIFO_ABORTED);
        if (tail_)
            tail_->next = node;
        else
            head_ = node;
        tail_ = node;
        ++count_;
    }
    // Signalled only after the node is linked, so a woken Pop finds it in the list.
    filled_->release();
    return 1;
}

uint32_t CFifoBuffer::Pop(void** data, uint32_t* length, uint32_t* user) {
    Use use(*this);
    if (abort_) return fail(FIFO_ABORTED);
    if (!filled_) return fail(FIFO_NO_SEMAPHORES);
    if (filled_->wait() != platform::WaitResult::Signaled) return fail(FIFO_WAIT_FAILED);
    FifoNode* node;
    {
        std::lock_guard lock(list_);
        // A wake-up from Abort or Close has no node behind it. Once aborted, blocks still queued
        // are not delivered; Close frees them.
        if (abort_ || head_ == nullptr) return fail(FIFO_ABORTED);
        node = head_;
        head_ = node->next;
        // Without this reset the next Push would link its node to the one deleted below.
        if (--count_ == 0) tail_ = nullptr;
    }
    if (freeSlots_) freeSlots_->release();
    if (data) *data = node->data;
    if (length) *length = node->length;
    if (user) *user = node->user;
    delete node;
    return 1;
}

void CFifoBuffer::Abort() {
    // The flag is set before the releases so that a woken thread sees it and fails.
    abort_ = 1;
    Use use(*this);
    if (freeSlots_) freeSlots_->release();
    if (filled_) filled_->release();
}

uint32_t CFifoBuffer::Count() const {
    std::lock_guard lock(list_);
    return count_;
}

}  // namespace quenmark
