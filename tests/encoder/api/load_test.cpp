// libquenmark.so itself: the encoder exists from the load on, and an unload during a run stops
// and joins it before the code goes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "api/quenmark.h"

namespace {

struct Library {
    void* handle = dlopen(LIBQUENMARK, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle) dlclose(handle);
    }
    template <typename F>
    F get(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

std::atomic<int> ends{0}, lastState{-1};
void onEnd(int state, void*) {
    lastState = state;
    ++ends;
}

TEST(LibraryLoad, EncoderExistsFromTheLoadAndUnloadStopsTheRun) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto* library = new Library;
        ASSERT_NE(library->handle, nullptr) << dlerror();
        auto setConfig = library->get<decltype(&QuenmarkSetConfig)>("QuenmarkSetConfig");
        auto setFilenames = library->get<decltype(&QuenmarkSetFilenames)>("QuenmarkSetFilenames");
        auto setOnEnd = library->get<decltype(&QuenmarkSetCallbackOnEnd)>("QuenmarkSetCallbackOnEnd");
        auto start = library->get<decltype(&QuenmarkStart)>("QuenmarkStart");
        auto running = library->get<decltype(&QuenmarkRunning)>("QuenmarkRunning");
        ASSERT_TRUE(setConfig && setFilenames && setOnEnd && start && running);
        EXPECT_EQ(running(), 0u);
        ASSERT_EQ(setConfig(2, 3, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0), 1u);
        const std::string out = testing::TempDir() + "load_test.mp2";
        setFilenames(out.c_str(), (testing::TempDir() + "load_test.log").c_str());
        ends = 0;
        setOnEnd(onEnd, nullptr);
        ASSERT_EQ(start(), 1u);
        EXPECT_EQ(running(), 1u);
        delete library;  // unload while the run waits for audio
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(lastState, 4);
    }
}

}  // namespace
