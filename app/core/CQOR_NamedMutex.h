#pragma once
// Owns one named system mutex from Create until the object is destroyed, which must happen on the
// thread that created it (the release of an owned mutex belongs to that thread).

#include "QorTypes.h"
#include "mutex/NamedMutex.h"
#include "version/OsVersion.h"

namespace vornhall {

// NT 5.1 or later: major version above 5, or 5 with minor version 1 or more.
bool IsNt51OrLater(const platform::OsVersion& version);

class CQOR_NamedMutex {
  public:
    CQOR_NamedMutex() = default;
    ~CQOR_NamedMutex();
    CQOR_NamedMutex(const CQOR_NamedMutex&) = delete;
    CQOR_NamedMutex& operator=(const CQOR_NamedMutex&) = delete;

    // Creates the mutex owned by the calling thread, named "Global\" + name when asked for and
    // the system is NT 5.1 or later. FALSE, holding nothing, when the name exists already or the
    // mutex cannot be created.
    BOOL Create(const char* name, BOOL useGlobalPrefix);

  private:
    platform::NamedMutex m_mutex;
};

}  // namespace vornhall
