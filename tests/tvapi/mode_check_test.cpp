// The mode check of every mode library over a null handle, each mode and the object present or not.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "ModeCheck.h"

namespace tvapi {
namespace {

// Stand-ins for the libraries' objects: the check compares pointers and never dereferences them.
alignas(8) std::byte objectStorage[5][8];
template <class T>
T* fakeObject(int index) {
    return reinterpret_cast<T*>(&objectStorage[index]);
}

void attachAll(tag_TVAPI_HANDLE& handle) {
    handle.pCapture = fakeObject<CTVCapture>(0);
    handle.pSurf = fakeObject<CTVSurf>(1);
    handle.pTimeShiftRecord = fakeObject<CTimeShiftRecord>(2);
    handle.pTimeShiftPlay = fakeObject<CTimeShiftPlay>(3);
    handle.pFilePlay = fakeObject<CFilePlay>(4);
}

// Runs the check for one library on a handle whose other object fields are all set, so that a check
// reading the wrong field passes where it must fail.
template <class T>
void checkLibrary(const char* library, const ModeSlot<T>& slot, _TVAPI_MODE ownerMode) {
    T* object = fakeObject<T>(0);
    EXPECT_EQ(CheckMode<T>(nullptr, slot, &object), TVAPI_ERR_INVALID_HANDLE) << library;
    EXPECT_EQ(object, nullptr) << library;

    const int modes[] = {TVAPI_MODE_IDLE,      TVAPI_MODE_CAPTURE,  TVAPI_MODE_SURF,
                         TVAPI_MODE_TIMESHIFT, TVAPI_MODE_FILEPLAY, 7};
    for (int mode : modes) {
        for (bool present : {true, false}) {
            tag_TVAPI_HANDLE handle;
            attachAll(handle);
            handle.nMode = static_cast<_TVAPI_MODE>(mode);
            T* const own = handle.*slot.object;
            if (!present) handle.*slot.object = nullptr;

            const bool owns = mode == ownerMode && present;
            object = fakeObject<T>(1);
            const std::string where = std::string(library) + " mode " + std::to_string(mode) +
                                      (present ? " with object" : " without object");
            EXPECT_EQ(CheckMode(&handle, slot, &object), owns ? TVAPI_OK : TVAPI_ERR_INVALID_STATE) << where;
            EXPECT_EQ(object, owns ? own : nullptr) << where;
            EXPECT_EQ(CheckMode(&handle, slot), owns ? TVAPI_OK : TVAPI_ERR_INVALID_STATE) << where;
        }
    }
}

TEST(ModeCheck, EachLibraryPassesOnlyInItsModeWithItsObject) {
    checkLibrary("live capture", kCaptureSlot, TVAPI_MODE_CAPTURE);
    checkLibrary("surf", kSurfSlot, TVAPI_MODE_SURF);
    checkLibrary("time-shift record", kTimeShiftRecordSlot, TVAPI_MODE_TIMESHIFT);
    checkLibrary("time-shift play", kTimeShiftPlaySlot, TVAPI_MODE_TIMESHIFT);
    checkLibrary("file play", kFilePlaySlot, TVAPI_MODE_FILEPLAY);
}

// Time-shift mode holds two objects: the recorder may exist without a player and the reverse.
TEST(ModeCheck, TimeShiftRecordAndPlayAreCheckedApart) {
    tag_TVAPI_HANDLE handle;
    handle.nMode = TVAPI_MODE_TIMESHIFT;
    handle.pTimeShiftRecord = fakeObject<CTimeShiftRecord>(2);
    EXPECT_EQ(CheckMode(&handle, kTimeShiftRecordSlot), TVAPI_OK);
    EXPECT_EQ(CheckMode(&handle, kTimeShiftPlaySlot), TVAPI_ERR_INVALID_STATE);

    handle.pTimeShiftRecord = nullptr;
    handle.pTimeShiftPlay = fakeObject<CTimeShiftPlay>(3);
    EXPECT_EQ(CheckMode(&handle, kTimeShiftRecordSlot), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(CheckMode(&handle, kTimeShiftPlaySlot), TVAPI_OK);
}

}  // namespace
}  // namespace tvapi
