// The lock rule of the lifecycle exports: a null handle is answered without the lock, the mode is
// checked only under csLock, the lock is re-entrant and is released however the body ends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "HandleLock.h"
#include "NoThrow.h"

namespace tvapi {
namespace {

using namespace std::chrono_literals;

// Generous bound: a call that should return at once but blocks fails here instead of hanging.
constexpr auto kHangBound = 10s;

// Holds a handle's csLock on a thread of its own until told to let go; `beforeUnlock` runs on that
// thread just before the lock is released.
class LockHolder {
  public:
    explicit LockHolder(tag_TVAPI_HANDLE& handle) : handle_(handle) {
        thread_ = std::thread([this] {
            std::unique_lock lock(handle_.csLock);
            std::unique_lock state(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(state, [this] { return release_; });
            if (beforeUnlock_) beforeUnlock_();
        });
        std::unique_lock state(mutex_);
        changed_.wait(state, [this] { return held_; });
    }
    void release(std::function<void()> beforeUnlock = {}) {
        {
            std::lock_guard state(mutex_);
            beforeUnlock_ = std::move(beforeUnlock);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ~LockHolder() {
        if (thread_.joinable()) release();
    }

  private:
    tag_TVAPI_HANDLE& handle_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool release_ = false;
    std::function<void()> beforeUnlock_;
    std::thread thread_;
};

TEST(HandleLock, NullHandleIsAnsweredAtOnceWhileAnotherThreadHoldsTheLock) {
    tag_TVAPI_HANDLE handle;
    LockHolder holder(handle);
    std::atomic<int> bodies{0};
    auto call = std::async(std::launch::async, [&] {
        uint32_t plain = WithHandleLock(nullptr, [&] { return ++bodies, TVAPI_OK; });
        uint32_t lifecycle =
            WithModeObject(nullptr, kCaptureSlot, [&](CTVCapture&) { return ++bodies, TVAPI_OK; });
        return std::pair(plain, lifecycle);
    });
    ASSERT_EQ(call.wait_for(kHangBound), std::future_status::ready);
    EXPECT_EQ(call.get(), std::pair(TVAPI_ERR_INVALID_HANDLE, TVAPI_ERR_INVALID_HANDLE));
    EXPECT_EQ(bodies, 0);
}

// A Close on another thread destroys the object while a lifecycle call waits for the lock: the
// waiting call must see the handle as the Close left it, and never reach the destroyed object.
TEST(HandleLock, ModeIsCheckedOnlyOnceTheLockIsHeld) {
    tag_TVAPI_HANDLE handle;
    auto* capture = new std::byte[64];
    handle.pCapture = reinterpret_cast<CTVCapture*>(capture);
    handle.nMode = TVAPI_MODE_CAPTURE;

    LockHolder closer(handle);
    std::atomic<bool> reached{false};
    auto start = std::async(std::launch::async, [&] {
        return WithModeObject(&handle, kCaptureSlot, [&](CTVCapture& object) {
            reached = true;
            reinterpret_cast<std::byte&>(object) = std::byte{1};  // a use after free under ASan
            return TVAPI_OK;
        });
    });
    // The call waits for the lock (a check made before locking would already have passed).
    EXPECT_EQ(start.wait_for(50ms), std::future_status::timeout);

    closer.release([&] {
        delete[] capture;
        handle.pCapture = nullptr;
        handle.nMode = TVAPI_MODE_IDLE;
    });
    ASSERT_EQ(start.wait_for(kHangBound), std::future_status::ready);
    EXPECT_EQ(start.get(), TVAPI_ERR_INVALID_STATE);
    EXPECT_FALSE(reached);
}

TEST(HandleLock, TheLockIsReentrantAndLeftHoweverTheBodyEnds) {
    tag_TVAPI_HANDLE handle;
    alignas(8) std::byte surf[8];
    handle.pSurf = reinterpret_cast<CTVSurf*>(surf);
    handle.nMode = TVAPI_MODE_SURF;

    // A lifecycle export that calls through the facade's locked path on the same thread.
    CTVSurf* seen = nullptr;
    uint32_t rc = WithHandleLock(&handle, [&] {
        return WithModeObject(&handle, kSurfSlot, [&](CTVSurf& object) {
            seen = &object;
            return TVAPI_OK;
        });
    });
    EXPECT_EQ(rc, TVAPI_OK);
    EXPECT_EQ(seen, handle.pSurf);

    // A throwing body becomes the export's failure code and leaves the lock free for other threads.
    rc = NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithModeObject(&handle, kSurfSlot,
                              [](CTVSurf&) -> uint32_t { throw std::runtime_error("x"); });
    });
    EXPECT_EQ(rc, TVAPI_ERR_INIT_FAILED);
    auto other = std::async(std::launch::async, [&] {
        std::unique_lock lock(handle.csLock, std::try_to_lock);
        return lock.owns_lock();
    });
    EXPECT_TRUE(other.get());

    // A failed check returns its code without running the body, and leaves the lock free as well.
    handle.nMode = TVAPI_MODE_CAPTURE;
    bool ran = false;
    EXPECT_EQ(WithModeObject(&handle, kSurfSlot, [&](CTVSurf&) { return ran = true, TVAPI_OK; }),
              TVAPI_ERR_INVALID_STATE);
    EXPECT_FALSE(ran);
    auto after = std::async(std::launch::async, [&] {
        std::unique_lock lock(handle.csLock, std::try_to_lock);
        return lock.owns_lock();
    });
    EXPECT_TRUE(after.get());
}

}  // namespace
}  // namespace tvapi
