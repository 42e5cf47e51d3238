#pragma once
// A property sheet that counts the pages' status changes and keeps the last flags.

#include <cstdint>

#include "common/PropertyPageSite.h"

namespace filtertest {

struct SiteRecorder final : filtercom::IPropertyPageSite {
    void OnStatusChange(uint32_t flags) override {
        ++calls;
        last = flags;
    }
    int calls = 0;
    uint32_t last = 0;
};

}  // namespace filtertest
