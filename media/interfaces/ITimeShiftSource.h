#pragma once
// The time-shift source's interface: duration and position of the growing file in milliseconds,
// and a seek in milliseconds (clamped to 0..duration) with two values the caller passes through.

#include <cstdint>

#include "Interface.h"

namespace media {

class ITimeShiftSource : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("7927F1BC-F81F-4BCC-A144-8006C6D83A01");

    virtual HRESULT GetDuration(int64_t* milliseconds) = 0;
    // The last position known: the position query of a graph fails for a moment after a seek.
    virtual HRESULT GetPosition(int64_t* milliseconds) = 0;
    // The writer has finished: the source ends at the end of the file instead of waiting there.
    // (A file that ends with the program end code has finished as well.)
    virtual HRESULT SetRecordingFinished() = 0;
    virtual HRESULT Seek(int64_t milliseconds, int32_t a, int32_t b) = 0;
};

}  // namespace media
