// A library built by the TV API library helper, used across its boundary: the declared C exports
// and whole classes are reachable, and an exception inside an export comes out as a result code.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

#include "ProbeExports.h"

namespace tvapi {
namespace {

// Deriving here needs the base's vtable and typeinfo from the library: linking proves they are exported.
class TestDerived : public CProbeBase {
  public:
    uint32_t Kind() const override { return 3; }
};

TEST(TvapiLibrary, ExportsAndWholeClassesCrossTheBoundary) {
    EXPECT_EQ(ProbeSetChannelByFrequecy(91250), TVAPI_OK);
    EXPECT_EQ(ProbeSetChannelByFrequecy(0), TVAPI_ERR_INVALID_PARAM);

    {
        CProbeDevice device;
        EXPECT_EQ(CProbeDevice::instances, 1);
        EXPECT_EQ(device.SetValue(7), TVAPI_OK);
        EXPECT_EQ(device.Value(), 7);
    }
    EXPECT_EQ(CProbeDevice::instances, 0);

    std::unique_ptr<CProbeBase> inside(CProbeBase::MakeDerived());
    std::unique_ptr<CProbeBase> outside = std::make_unique<TestDerived>();
    EXPECT_EQ(inside->Kind(), 2u);
    EXPECT_EQ(outside->Kind(), 3u);
    EXPECT_NE(dynamic_cast<TestDerived*>(outside.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TestDerived*>(inside.get()), nullptr);
}

TEST(TvapiLibrary, AnExceptionInsideAnExportBecomesItsFailureCode) {
    EXPECT_EQ(ProbeFailingExport(3), 0u);
    EXPECT_EQ(ProbeFailingExport(-1), TVAPI_ERR_INIT_FAILED);
}

TEST(TvapiLibrary, UndeclaredFunctionsCannotBeFound) {
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_NE(dlsym(self, "ProbeSetChannelByFrequecy"), nullptr);
    EXPECT_EQ(dlsym(self, "ProbeNotDeclared"), nullptr);
    dlclose(self);
}

}  // namespace
}  // namespace tvapi
