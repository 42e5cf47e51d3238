// The start-up library, found by name beside the program: called once, before any mixer line of
// the handle is opened.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "GantrelFixture.h"
#include "TvapiResults.h"

namespace {

using namespace tvapi;
using namespace gantreltest;

int calls = 0;
uint32_t mixersOpenAtCall = 99;

void probe() {
    ++calls;
    mixersOpenAtCall = devices::OpenMixerCount();
}

using Startup = GantrelTest;

TEST_F(Startup, TheStartupFunctionRunsOnceBeforeTheHandleExists) {
    // Held open here, so the probe stays set while the facade loads and frees the library.
    void* library = dlopen(FINEGRADE_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto setProbe = reinterpret_cast<void (*)(void (*)())>(dlsym(library, "FinegradeSetProbe"));
    ASSERT_NE(setProbe, nullptr);
    setProbe(&probe);

    tag_TVAPI_HANDLE* h = InitializeTVAPI();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mixersOpenAtCall, 0u);
    EXPECT_EQ(UnintializeTVAPI(h), TVAPI_OK);
    EXPECT_EQ(calls, 1);
    setProbe(nullptr);
    dlclose(library);
}

}  // namespace
