/*
 * Loads the two builds of the peer library into one process and checks that they meet in the same
 * platform state. Each test opens both files, looks up their exported functions by name, and then
 * acts through one library and observes through the other or through the test program itself.
 * Message boxes, the tick source, the message queue and the registry are covered in this way. The
 * function pointers are valid only while the Peer they came from is alive.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "clock/Clock.h"
#include "messages/Messages.h"
#include "platform/MessageRecorder.h"
#include "platform/TempRegistry.h"

// Two libraries loaded at run time, each linking the platform: one presenter and one clock serve both.
namespace {

// RTLD_NOW makes a missing symbol fail at loading, and RTLD_LOCAL keeps each library's symbols out
// of the other's lookups.
struct Peer {
    explicit Peer(const char* file) : handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
    ~Peer() {
        if (handle) dlclose(handle);
    }
    template <typename F>
    F* fn(const char* name) const {
        // Check the handle before calling this: in glibc a null handle means RTLD_DEFAULT, which
        // searches the whole program. A name that is not found gives null.
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    void* handle;
};

}  // namespace

TEST(PlatformPerProcess, TwoLibrariesShareThePresenterAndTheClock) {
    Peer a(PEER_A_FILE), b(PEER_B_FILE);
    ASSERT_TRUE(a.handle) << dlerror();
    ASSERT_TRUE(b.handle) << dlerror();
    auto showA = a.fn<int(const char*)>("peera_showBox");
    auto showB = b.fn<int(const char*)>("peerb_showBox");
    auto ticksA = a.fn<uint32_t()>("peera_ticks");
    auto ticksB = b.fn<uint32_t()>("peerb_ticks");
    ASSERT_TRUE(showA && showB && ticksA && ticksB);

    platform::MessageRecorder recorder;
    showA("from a");
    showB("from b");
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"from a", "from b"}));

    platform::setTickSource([] { return 123456u; });
    EXPECT_EQ(ticksA(), 123456u);
    EXPECT_EQ(ticksB(), 123456u);
    // The fixed source serves the whole process, so it is taken off again before other tests run.
    platform::setTickSource({});
}

TEST(PlatformPerProcess, TwoLibrariesPostToEachOthersWindowsThroughOneMessageCore) {
    Peer a(PEER_A_FILE), b(PEER_B_FILE);
    ASSERT_TRUE(a.handle && b.handle);
    auto createA = a.fn<platform::HWND()>("peera_createWindow");
    auto createB = b.fn<platform::HWND()>("peerb_createWindow");
    auto postA = a.fn<bool(platform::HWND)>("peera_post");
    auto postB = b.fn<bool(platform::HWND)>("peerb_post");
    auto receivedA = a.fn<int()>("peera_received");
    auto receivedB = b.fn<int()>("peerb_received");
    ASSERT_TRUE(createA && createB && postA && postB && receivedA && receivedB);
    platform::HWND windowA = createA(), windowB = createB();
    ASSERT_TRUE(windowA && windowB);
    EXPECT_TRUE(postA(windowB));
    EXPECT_TRUE(postB(windowA));
    platform::MSG msg;
    // Both windows were created on this thread, so one loop serves them.
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE))
        platform::DispatchMessage(&msg);
    EXPECT_EQ(receivedA(), 1);
    EXPECT_EQ(receivedB(), 1);
    // The window procedures are code inside the libraries, so the windows must go before a and b
    // unload them.
    platform::DestroyWindow(windowA);
    platform::DestroyWindow(windowB);
}

TEST(PlatformPerProcess, ARegistryWriteThroughOneLibraryIsReadThroughTheOther) {
    platform::TempRegistry registry;
    Peer a(PEER_A_FILE), b(PEER_B_FILE);
    ASSERT_TRUE(a.handle && b.handle);
    auto writeA = a.fn<long(uint32_t)>("peera_writeValue");
    auto readB = b.fn<uint32_t()>("peerb_readValue");
    ASSERT_TRUE(writeA && readB);
    EXPECT_EQ(writeA(0xC0FFEEu), 0);
    // Not 0, which readValue would also return on a failure.
    EXPECT_EQ(readB(), 0xC0FFEEu);
}
