#pragma once
// The objects the Humlet server makes by class id: the filter and its property page.

#include <array>
#include <memory>

#include "ChannelModeIds.h"
#include "common/ServerTemplate.h"

namespace humlet {

extern const std::array<ServerTemplate, 2> kServerTemplates;

// Null for a class id the server does not make.
std::unique_ptr<IUnknown> CreateInstance(const CLSID& clsid);

}  // namespace humlet
