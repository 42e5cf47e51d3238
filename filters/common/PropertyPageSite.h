#pragma once
// The frame that shows a property page (a property sheet), as the pages see it.

#include <cstdint>

namespace filtercom {

constexpr uint32_t PROPPAGESTATUS_DIRTY = 0x1;

// Told when the page has unapplied changes.
class IPropertyPageSite {
  public:
    virtual ~IPropertyPageSite() = default;
    virtual void OnStatusChange(uint32_t flags) = 0;
};

}  // namespace filtercom
