#pragma once
// A transaction across registry calls. Every call this thread makes on the root's store while the
// object lives takes effect at commit() or not at all: the scope ending without a commit rolls it
// back, and the first call that fails makes every call after it fail at once with that error (a
// read that finds nothing, a buffer too small and a delete of something missing are answers, not
// failures). Other processes see all of it or none of it.
//
// - The start waits for another process's write the store's bounded time (setRegistryBusyTimeout);
//   a start that fails is the first failure, so the calls inside fail and nothing is written.
// - A scope made while another is open on the same thread and root joins it: its commit() only
//   ends it, and ending it without a commit fails the outer one.
// - It belongs to the thread that made it and to one root: calls of other threads, or on the
//   other root (another file), are not part of it.
// - ReadOnly gives a snapshot: every read inside sees the store as at the first one, whatever other
//   processes commit meanwhile, and writes inside fail with ERROR_ACCESS_DENIED.

#include "registry/Registry.h"

namespace platform {

namespace registry {
class Store;
}

class RegistryTransaction {
  public:
    enum Kind { ReadWrite, ReadOnly };

    // `root` is HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE (else status() is ERROR_INVALID_HANDLE).
    explicit RegistryTransaction(HKEY root, Kind kind = ReadWrite);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // ERROR_SUCCESS while the start and every call inside succeeded; else the first failure.
    LONG status() const;

    // Ends the scope: the outermost writes everything when nothing failed. Returns the first
    // failure (then nothing was written), or the commit's own error; called again, the same.
    LONG commit();

  private:
    registry::Store* store_ = nullptr;  // the thread's store of the root while the scope is open
    LONG result_ = ERROR_SUCCESS;       // without a scope: why there is none, or the commit's result
    bool write_;
};

}  // namespace platform
