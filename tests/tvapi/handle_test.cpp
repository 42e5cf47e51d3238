// The handle's layout and initial state, and the 32-bit sizes of the interface's types.

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "Tvapi.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

namespace tvapi {
namespace {

// Fields in the layer's order (hosts and tools read the record field by field).
#define TVAPI_BEFORE(a, b) static_assert(offsetof(tag_TVAPI_HANDLE, a) < offsetof(tag_TVAPI_HANDLE, b))
TVAPI_BEFORE(pCapture, pSurf);
TVAPI_BEFORE(pSurf, pTimeShiftRecord);
TVAPI_BEFORE(pTimeShiftRecord, pTimeShiftPlay);
TVAPI_BEFORE(pTimeShiftPlay, pFilePlay);
TVAPI_BEFORE(pFilePlay, nMode);
TVAPI_BEFORE(nMode, bRunning);
TVAPI_BEFORE(bRunning, szNames);
TVAPI_BEFORE(szNames, mixerLine1);
TVAPI_BEFORE(mixerLine1, mixerLine2);
TVAPI_BEFORE(mixerLine2, nDispChannel);
TVAPI_BEFORE(nDispChannel, nChannel);
TVAPI_BEFORE(nChannel, nInputMode);
TVAPI_BEFORE(nInputMode, anRFFrequency);
TVAPI_BEFORE(anRFFrequency, anCableFrequency);
TVAPI_BEFORE(anCableFrequency, nIMFrequency);
TVAPI_BEFORE(nIMFrequency, csLock);
#undef TVAPI_BEFORE

static_assert(sizeof(tag_TVAPI_HANDLE::szNames) == 15 * 30);
static_assert(sizeof(tag_TVAPI_HANDLE::anRFFrequency) == 62 * 4);
static_assert(sizeof(tag_TVAPI_HANDLE::anCableFrequency) == 63 * 4);
static_assert(std::is_same_v<decltype(tag_TVAPI_HANDLE::csLock), std::recursive_mutex>);

// Every long of the interface is 32-bit; the channel dialog's int buffers take the scan's output.
static_assert(sizeof(_TVAPI_MODE) == 4 && sizeof(_INPUT_SOURCE) == 4 && sizeof(_VOICE_MODE) == 4);
static_assert(sizeof(_VIDEO_PROP_ID) == 4 && sizeof(_CAPTURE_MODE) == 4);
static_assert(sizeof(tag_VIDEO_PROP_RANGE) == 16 && offsetof(tag_VIDEO_PROP_RANGE, lDefault) == 12);
static_assert(sizeof(BOOL) == 4 && sizeof(COLORREF) == 4 && sizeof(UINT) == 4);
static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8);
static_assert(std::is_same_v<HWND, platform::HWND>);
static_assert(std::is_same_v<HANDLE, platform::HANDLE>);

TEST(TvapiHandle, FreshHandleIsIdleOnAntennaChannelFour) {
    tag_TVAPI_HANDLE handle;
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(handle.bRunning, 0u);
    EXPECT_EQ(handle.nInputMode, INPUT_SOURCE_ANTENNA);
    EXPECT_EQ(handle.nDispChannel, 4);
    EXPECT_EQ(handle.nChannel, 4);
    EXPECT_EQ(handle.pCapture, nullptr);
    EXPECT_EQ(handle.pSurf, nullptr);
    EXPECT_EQ(handle.pTimeShiftRecord, nullptr);
    EXPECT_EQ(handle.pTimeShiftPlay, nullptr);
    EXPECT_EQ(handle.pFilePlay, nullptr);
    EXPECT_EQ(handle.szNames[SLOT_VCAP_PREVIEWPIN][0], '\0');
}

// A thread handle handed to a caller: waited on, closed once by its holder, dead after that.
TEST(TvapiHandle, AHandleIsAPlatformWaitableTheHolderCloses) {
    HANDLE thread = platform::CreateThread([] { return 7u; });
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(platform::WaitForSingleObject(thread, 10000), platform::WAIT_OBJECT_0);
    uint32_t code = 0;
    EXPECT_TRUE(platform::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(platform::CloseHandle(thread));
    EXPECT_FALSE(platform::CloseHandle(thread));
    EXPECT_EQ(platform::WaitForSingleObject(thread, 0), platform::WAIT_FAILED);
}

}  // namespace
}  // namespace tvapi
