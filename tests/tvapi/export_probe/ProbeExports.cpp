/*
 * Gives the C functions and classes results that are easy to predict. Two C functions run their
 * bodies through NoThrow, each with its own failure code, and one of them reaches the plain helper
 * through an internal class.
 */
#include "ProbeExports.h"

#include <stdexcept>

#include "NoThrow.h"

namespace tvapi {

// Neither of these may leave the library.
int32_t probeHelper(int32_t value) {
    return value * 2;
}

class CProbeInternal {
  public:
    int32_t Twice(int32_t value) const;
};
int32_t CProbeInternal::Twice(int32_t value) const {
    return probeHelper(value);
}

extern "C" uint32_t ProbeNotDeclared() noexcept {
    return TVAPI_OK;
}

extern "C" uint32_t ProbeSetChannelByFrequecy(int32_t kHz) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&] { return kHz > 0 ? TVAPI_OK : TVAPI_ERR_INVALID_PARAM; });
}

extern "C" uint32_t ProbeFailingExport(int32_t argument) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&]() -> uint32_t {
        std::vector<int32_t> values(4);
        // Tested before the cast: -1 as size_t modulo 4 is 3, a valid index, so at() would not
        // throw.
        if (argument < 0) throw std::out_of_range("negative");
        return static_cast<uint32_t>(CProbeInternal().Twice(values.at(static_cast<size_t>(argument) % 4)));
    });
}

int32_t CProbeDevice::instances = 0;

CProbeDevice::CProbeDevice() {
    ++instances;
}
CProbeDevice::~CProbeDevice() {
    --instances;
}
uint32_t CProbeDevice::SetValue(int32_t value) {
    history_.push_back(value);
    return TVAPI_OK;
}
int32_t CProbeDevice::Value() const {
    // back() on an empty vector is undefined, hence the 0 before the first value is set.
    return history_.empty() ? 0 : history_.back();
}

CProbeBase::~CProbeBase() = default;
uint32_t CProbeBase::Kind() const {
    return 1;
}

class CProbeDerived : public CProbeBase {
  public:
    uint32_t Kind() const override { return 2; }
};

CProbeBase* CProbeBase::MakeDerived() {
    // The caller owns the object; the virtual destructor lets it be deleted through the base
    // pointer.
    return new CProbeDerived;
}

}  // namespace tvapi
