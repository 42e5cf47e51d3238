#pragma once
// How a host learns which property pages show an object's settings.

#include <vector>

#include "common/Unknown.h"

namespace filtercom {

// {B196B28B-BAB4-101A-B69C-00AA00341D07}
constexpr IID IID_ISpecifyPropertyPages{
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

class ISpecifyPropertyPages : public IUnknown {
  public:
    // Replaces *pages with the class ids of the pages; E_OUTOFMEMORY when the list cannot be made.
    virtual HRESULT GetPages(std::vector<CLSID>* pages) = 0;
};

}  // namespace filtercom
