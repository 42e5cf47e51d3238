#include "StreamEncoderServer.h"

#include "CEncoderPropertyPage.h"
#include "CStreamEncoderFilter.h"

namespace ferrolite {

const std::array<ServerTemplate, 2> kServerTemplates{{
    {kStreamEncoderName, CLSID_StreamEncoder,
     []() -> std::unique_ptr<IUnknown> {
         // The filter reaches IUnknown through each of its interfaces; IStreamEncoderConfig's is its
         // identity.
         return std::unique_ptr<IUnknown>(static_cast<IStreamEncoderConfig*>(new CStreamEncoderFilter));
     }},
    {kEncoderPageTitle, CLSID_StreamEncoderPropertyPage,
     []() -> std::unique_ptr<IUnknown> { return std::make_unique<CEncoderPropertyPage>(); }},
}};

std::unique_ptr<IUnknown> CreateInstance(const CLSID& clsid) {
    return CreateFromTemplates(kServerTemplates, clsid);
}

}  // namespace ferrolite
