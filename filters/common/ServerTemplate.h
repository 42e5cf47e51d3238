#pragma once
// One object a filter server makes by class id, and the lookup over a server's table of them.

#include <memory>
#include <span>

#include "common/Unknown.h"

namespace filtercom {

struct ServerTemplate {
    const char* name;
    CLSID clsid;
    std::unique_ptr<IUnknown> (*create)();
};

// Null for a class id the table does not hold.
inline std::unique_ptr<IUnknown> CreateFromTemplates(std::span<const ServerTemplate> templates,
                                                     const CLSID& clsid) {
    for (const ServerTemplate& t : templates)
        if (t.clsid == clsid) return t.create();
    return nullptr;
}

}  // namespace filtercom
