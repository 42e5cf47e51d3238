// libquenmark.so itself: the encoder exists from the load on, and an unload during a run stops
// and joins it before the code goes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/quenmark.h"
#include "support/TempDir.h"
#include "support/Waits.h"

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
testsupport::Waitable ending;
void onEnd(int state, void*) {
    ending.change([&] {
        lastState = state;
        ++ends;
    });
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
        testsupport::TempDir dir;
        setFilenames(dir.file("load_test.mp2").c_str(), dir.file("load_test.log").c_str());
        ends = 0;
        setOnEnd(onEnd, nullptr);
        ASSERT_EQ(start(), 1u);
        EXPECT_EQ(running(), 1u);
        delete library;  // unload while the run waits for audio
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(lastState, 4);
    }
}

TEST(LibraryLoad, AudioRunThroughTheLibraryEndsIn2AndARefusedRateIn8) {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    auto setConfig = library.get<decltype(&QuenmarkSetConfig)>("QuenmarkSetConfig");
    auto setFilenames = library.get<decltype(&QuenmarkSetFilenames)>("QuenmarkSetFilenames");
    auto setOnEnd = library.get<decltype(&QuenmarkSetCallbackOnEnd)>("QuenmarkSetCallbackOnEnd");
    auto start = library.get<decltype(&QuenmarkStart)>("QuenmarkStart");
    auto running = library.get<decltype(&QuenmarkRunning)>("QuenmarkRunning");
    auto pushAudio = library.get<decltype(&QuenmarkPushAudioData)>("QuenmarkPushAudioData");
    auto pushVideo = library.get<decltype(&QuenmarkPushVideoData)>("QuenmarkPushVideoData");
    testsupport::TempDir dir;
    const std::string out = dir.file("load_run.mp2"), log = dir.file("load_run.log");

    ASSERT_EQ(setConfig(1, 3, 625, 720, 576, 0, 4000000, 192000, 44100, 0, 0, 2, 4, 0, 0), 1u);
    setFilenames(out.c_str(), log.c_str());
    ends = 0;
    setOnEnd(onEnd, nullptr);
    ASSERT_EQ(start(), 1u);
    std::vector<int16_t> pcm(2 * 1000);
    for (int i = 0; i < 20; ++i)
        pushAudio(pcm.data(), static_cast<unsigned>(pcm.size() * 2));
    pushVideo(pcm.data(), 16, 0);  // no video input in this run: ignored
    pushAudio(nullptr, 0);
    ASSERT_TRUE(ending.waitFor([] { return ends > 0; }, std::chrono::seconds(5)));
    // The end is reported from the encoder's own thread just before it leaves.
    for (int i = 0; i < 1000 && running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(lastState, 2);
    // 20000 sample pairs: 17 full frames of 1152 and the zero-padded last one, 627 bytes each
    // at 192 kbit/s and 44.1 kHz (with padding: 626 or 627).
    std::ifstream file(out, std::ios::binary | std::ios::ate);
    const auto size = static_cast<long>(file.tellg());
    EXPECT_GE(size, 18 * 626);
    EXPECT_LE(size, 18 * 627);

    // 32 kbit/s stereo passes the library's check but not the audio coder's.
    ASSERT_EQ(setConfig(2, 3, 525, 720, 480, 0, 4000000, 32000, 48000, 0, 0, 2, 4, 0, 0), 1u);
    setFilenames(out.c_str(), log.c_str());
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(lastState, 8);
    EXPECT_EQ(running(), 0u);
}

}  // namespace
