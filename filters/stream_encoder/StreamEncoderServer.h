#pragma once
// The objects the Ferrolite server makes by class id: the filter and its property page.

#include <array>
#include <memory>

#include "StreamEncoderIds.h"
#include "common/ServerTemplate.h"

namespace ferrolite {

extern const std::array<ServerTemplate, 2> kServerTemplates;

// Null for a class id the server does not make.
std::unique_ptr<IUnknown> CreateInstance(const CLSID& clsid);

}  // namespace ferrolite
