#pragma once
// Named mutexes shared between processes, as the Windows named mutex the callers were written
// against: a name belongs to the processes of one user, or to the whole machine when it begins
// with "Global\"; creating a name that exists opens it and reports ERROR_ALREADY_EXISTS; the owner
// is a thread, which may take it again (each take needs its release), and only the owner releases.
// The lock lives in the kernel (a lock on a file in $XDG_RUNTIME_DIR/pellix or /run/lock/pellix),
// so it dies with its process: a process killed while it holds a name leaves no stale lock, and a
// thread that ends while it owns a mutex gives it up.

#include <cstdint>
#include <memory>
#include <string_view>

#include "waits/Wait.h"
#include "winerror/WinError.h"

namespace platform {

namespace mutex {
class MutexObject;
}

class NamedMutex {
  public:
    NamedMutex() = default;  // holds nothing
    ~NamedMutex() { close(); }
    NamedMutex(NamedMutex&& other) noexcept = default;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates the mutex, owned by the calling thread when `initialOwner`, or opens the existing one
    // of that name (then not owned, and `*error` is ERROR_ALREADY_EXISTS). On a failure the result
    // holds nothing and `*error` says why (ERROR_INVALID_NAME, ERROR_ACCESS_DENIED when the name's
    // lock file may not be opened, ...).
    static NamedMutex create(std::string_view name, bool initialOwner, int32_t* error = nullptr);

    explicit operator bool() const { return object_ != nullptr; }

    // Takes ownership for the calling thread within `milliseconds` (INFINITE: no bound):
    // WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for an empty handle.
    uint32_t wait(uint32_t milliseconds);

    // Gives up one take of the calling thread; false when it does not own the mutex.
    bool release();

    // Closes this handle; the name exists while any handle of any process is open.
    void close();

  private:
    std::shared_ptr<mutex::MutexObject> object_;
};

}  // namespace platform
