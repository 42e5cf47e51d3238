/*
 * Checks the queue from both ends: what comes out and in what order, when a push blocks, how
 * waiting threads are released and who owns a block after a call. Outside copy mode a pushed heap
 * block belongs to the queue from the call on, even when the push fails, so the tests do not free
 * a refused block; a popped block belongs to the test. A missed or doubled free shows up under
 * ASan rather than in an expectation. Tests with a second thread sleep briefly so that it can
 * reach its wait before the main thread acts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "CModule/CFifoBuffer.h"
#include "clock/Clock.h"
#include "semaphore/Semaphore.h"
#include "platform/SemaphoreFaults.h"

using namespace quenmark;

namespace {

// Blocks come from malloc because the tests release what they pop with free.
void* block(uint32_t n, uint8_t fill = 0xAB) {
    void* p = std::malloc(n);
    std::memset(p, fill, n);
    return p;
}

}  // namespace

TEST(CFifoBuffer, EndMarkerForNullOrEmptyPush) {
    CFifoBuffer q;
    ASSERT_TRUE(q.Create(0, 0));
    EXPECT_TRUE(q.Push(nullptr, 100, 7));
    void* b = block(4);
    EXPECT_TRUE(q.Push(b, 0, 7));  // length 0: an end marker; the queue frees the block (ASan)
    for (int i = 0; i < 2; ++i) {
        // The outputs start as non-null and non-zero so that the checks prove Pop wrote all three;
        // the pushed user value 7 comes back as 0.
        void* data = reinterpret_cast<void*>(1);
        uint32_t len = 99, user = 99;
        ASSERT_TRUE(q.Pop(&data, &len, &user));
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(len, 0u);
        EXPECT_EQ(user, 0u);
    }
}

TEST(CFifoBuffer, KeepsOrderAndUserValuesWithoutCopying) {
    CFifoBuffer q;
    ASSERT_TRUE(q.Create(0, 0));
    void* blocks[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // Lengths 8, 9, 10 and user values 100, 101, 102 differ for each block, so a swapped or
        // mixed-up entry is noticed.
        blocks[i] = block(8 + i);
        ASSERT_TRUE(q.Push(blocks[i], 8 + i, 100 + i));
    }
    for (uint32_t i = 0; i < 3; ++i) {
        void* data;
        uint32_t len, user;
        ASSERT_TRUE(q.Pop(&data, &len, &user));
        EXPECT_EQ(data, blocks[i]);
        EXPECT_EQ(len, 8 + i);
        EXPECT_EQ(user, 100 + i);
        std::free(data);
    }
}

TEST(CFifoBuffer, CopyModeStoresACopyAndLeavesTheCallerItsBlock) {
    CFifoBuffer q;
    ASSERT_TRUE(q.Create(2, 1));
    uint8_t source[16];
    std::memset(source, 0x5A, sizeof source);
    ASSERT_TRUE(q.Push(source, sizeof source, 0));
    // Overwriting the source after the push tells a stored copy from a stored pointer: byte 15 of
    // the popped block must still be 0x5A.
    std::memset(source, 0, sizeof source);
    void* data;
    uint32_t len;
    ASSERT_TRUE(q.Pop(&data, &len, nullptr));
    EXPECT_NE(data, static_cast<void*>(source));
    EXPECT_EQ(static_cast<uint8_t*>(data)[15], 0x5A);
    std::free(data);
}

TEST(CFifoBuffer, CapacityTwoBlocksTheThirdPushUntilAPop) {
    CFifoBuffer q;
    ASSERT_TRUE(q.Create(2, 0));
    ASSERT_TRUE(q.Push(block(4), 4, 0));
    ASSERT_TRUE(q.Push(block(4), 4, 0));
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        EXPECT_TRUE(q.Push(block(4), 4, 0));
        pushed = true;
    });
    // If the producer has not reached its push after this sleep, the check below still passes; the
    // delay can make the test less strict but cannot make it fail wrongly.
    platform::sleepMs(50);
    EXPECT_FALSE(pushed);
    void* data;
    uint32_t len;
    ASSERT_TRUE(q.Pop(&data, &len, nullptr));
    std::free(data);
    producer.join();
    EXPECT_TRUE(pushed);
    // Two blocks, minus the popped one, plus the one the producer was waiting to push: 2 - 1 + 1 =
    // 2.
    EXPECT_EQ(q.Count(), 2u);
}

TEST(CFifoBuffer, UnboundedNeverBlocksAPushEvenPastTheSemaphoreMaximum) {
    CFifoBuffer q;
    ASSERT_TRUE(q.Create(0, 0));
    // Nobody pops here, so a single push that waited for room would hang the test.
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(q.Push(block(1), 1, 0));
    EXPECT_EQ(q.Count(), 3000u);
    q.Close();  // frees every queued block (ASan checks)
    EXPECT_EQ(q.Count(), 0u);
}

TEST(CFifoBuffer, AbortWakesBlockedPusherAndPopperAndLaterCallsFailAtOnce) {
    CFifoBuffer full, empty;
    ASSERT_TRUE(full.Create(1, 0));
    ASSERT_TRUE(empty.Create(1, 0));
    ASSERT_TRUE(full.Push(block(4), 4, 0));
    // 9 is not a result these calls return, so the 0 expected later can only have been written by
    // them.
    uint32_t pushResult = 9, popResult = 9;
    std::thread pusher([&] { pushResult = full.Push(block(4), 4, 0); });
    std::thread popper([&] {
        void* d;
        uint32_t l;
        popResult = empty.Pop(&d, &l, nullptr);
    });
    platform::sleepMs(50);
    full.Abort();
    empty.Abort();
    pusher.join();
    popper.join();
    EXPECT_EQ(pushResult, 0u);
    EXPECT_EQ(popResult, 0u);
    EXPECT_EQ(full.LastError(), CFifoBuffer::FIFO_ABORTED);
    EXPECT_EQ(empty.LastError(), CFifoBuffer::FIFO_ABORTED);

    EXPECT_FALSE(full.Push(block(4), 4, 0));  // the queue frees the block it refuses
    void* d;
    uint32_t l;
    EXPECT_FALSE(full.Pop(&d, &l, nullptr));
    EXPECT_EQ(full.LastError(), CFifoBuffer::FIFO_ABORTED);

    ASSERT_TRUE(full.Create(1, 0));  // Create clears the abort
    EXPECT_TRUE(full.Push(block(4), 4, 0));
}

TEST(CFifoBuffer, FailurePathsDisposeOfTheBlockExactlyOnce) {
    CFifoBuffer q;
    platform::SemaphoreFaults::failNextCreations(1);
    EXPECT_FALSE(q.Create(2, 0));
    EXPECT_EQ(q.LastError(), CFifoBuffer::FIFO_NO_SEMAPHORES);

    ASSERT_TRUE(q.Create(2, 0));
    platform::SemaphoreFaults::failNextWaits(1);
    EXPECT_FALSE(q.Push(block(4), 4, 0));  // freed by the queue
    EXPECT_EQ(q.LastError(), CFifoBuffer::FIFO_WAIT_FAILED);

    ASSERT_TRUE(q.Push(block(4), 4, 0));
    platform::SemaphoreFaults::failNextWaits(1);
    void* d = nullptr;
    uint32_t l;
    EXPECT_FALSE(q.Pop(&d, &l, nullptr));
    EXPECT_EQ(q.LastError(), CFifoBuffer::FIFO_WAIT_FAILED);
    platform::SemaphoreFaults::reset();

    CFifoBuffer copying;
    ASSERT_TRUE(copying.Create(1, 1));
    copying.Abort();
    uint8_t mine[4] = {1, 2, 3, 4};
    EXPECT_FALSE(copying.Push(mine, 4, 0));  // a copying queue never takes the caller's block
    EXPECT_EQ(mine[3], 4);
}

TEST(CFifoBuffer, CloseWakesAndWaitsOutABlockedProducer) {
    // Held by pointer so that the queue can be destroyed at a chosen moment, after the producer's
    // thread has been joined.
    auto q = std::make_unique<CFifoBuffer>();
    ASSERT_TRUE(q->Create(1, 0));
    ASSERT_TRUE(q->Push(block(4), 4, 0));
    uint32_t result = 9;
    std::thread producer([&] { result = q->Push(block(4), 4, 0); });
    platform::sleepMs(30);
    q->Close();
    producer.join();
    EXPECT_EQ(result, 0u);
    q.reset();
}
