#pragma once
// Which property pages show a filter's settings: their class ids (CAUUID as a vector).

#include <vector>

#include "Interface.h"

namespace media {

class ISpecifyPropertyPages : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("B196B28B-BAB4-101A-B69C-00AA00341D07");

    // Replaces *pages; E_POINTER for null, E_OUTOFMEMORY when the list cannot be made.
    virtual HRESULT GetPages(std::vector<GUID>* pages) = 0;
};

}  // namespace media
