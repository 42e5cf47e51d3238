#pragma once
// A stand-in library of the TV API layer that proves the library helper: two C exports (one of
// them with a misspelt name, kept as declared), one class exported whole, one polymorphic class.

#include <cstdint>
#include <vector>

#include "TvapiResults.h"

namespace tvapi {

extern "C" {
uint32_t ProbeSetChannelByFrequecy(int32_t kHz) noexcept;
// Throws inside for a negative argument; the caller sees the failure code instead.
uint32_t ProbeFailingExport(int32_t argument) noexcept;
}

class CProbeDevice {
  public:
    CProbeDevice();
    ~CProbeDevice();
    uint32_t SetValue(int32_t value);
    int32_t Value() const;
    static int32_t instances;

  private:
    std::vector<int32_t> history_;
};

class CProbeBase {
  public:
    virtual ~CProbeBase();
    virtual uint32_t Kind() const;
    // A subclass that only the library knows.
    static CProbeBase* MakeDerived();
};

}  // namespace tvapi
