#include "ChannelModeServer.h"

#include "CChannelModeFilter.h"
#include "CChannelModePropertyPage.h"

namespace humlet {

const std::array<ServerTemplate, 2> kServerTemplates{{
    {"Vantrelle Humlet", CLSID_ChannelModeFilter,
     []() -> std::unique_ptr<IUnknown> {
         // The filter reaches IUnknown through each of its interfaces; IChannelMode's is its identity.
         return std::unique_ptr<IUnknown>(static_cast<IChannelMode*>(new CChannelModeFilter));
     }},
    {"Vantrelle Humlet Property Page", CLSID_ChannelModePropertyPage,
     []() -> std::unique_ptr<IUnknown> { return std::make_unique<CChannelModePropertyPage>(); }},
}};

std::unique_ptr<IUnknown> CreateInstance(const CLSID& clsid) {
    return CreateFromTemplates(kServerTemplates, clsid);
}

}  // namespace humlet
