#pragma once
// Handles of waitable objects (events, threads). A handle names its object by number and is
// never dereferenced; each handle value is one reference, closed by its own holder, so a library
// that hands a handle to its caller gives it a duplicate and closes only its own. A closed or
// unknown handle makes every call fail cleanly.

#include <cstdint>

namespace platform {

struct HANDLE__;
using HANDLE = HANDLE__*;

bool CloseHandle(HANDLE handle);
// A new handle to the same object (null for an unknown handle).
HANDLE DuplicateHandle(HANDLE handle);

// Owns one handle and closes it when it goes.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE release() {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }
    void reset(HANDLE handle = nullptr) {
        if (handle_) CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace platform
