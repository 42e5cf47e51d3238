#pragma once
// Which property pages show an element's settings: the pages' class ids (ClassKind::PropertyPage
// entries of the class table).

#include <vector>

#include "Interface.h"

namespace media {

class ISpecifyPropertyPages : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("B196B28B-BAB4-101A-B69C-00AA00341D07");

    // Replaces *pages with the pages' class ids; E_POINTER for null.
    virtual HRESULT GetPages(std::vector<GUID>* pages) = 0;
};

}  // namespace media
