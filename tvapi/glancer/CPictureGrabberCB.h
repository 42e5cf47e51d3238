#pragma once
// The surf's picture callback: on the streaming thread it answers the one pending picture request
// with the frame in the form asked for, then wakes the caller.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ISampleGrabber.h"
#include "waits/Handle.h"

namespace glancer {

// Forms of GetCurrentPicture; any other value is the whole frame.
inline constexpr int32_t PICTURE_FORM_WHOLE = 0;
inline constexpr int32_t PICTURE_FORM_HALF = 1;     // every second row and pixel
inline constexpr int32_t PICTURE_FORM_QUARTER = 2;  // every fourth row and pixel, rows 6 bytes apart
inline constexpr size_t kQuarterRowGap = 6;

// One picture wanted: written to `buffer` (at most `size` bytes) by the next whole frame. Shared
// with the streaming thread under `*lock` only; a null buffer means nothing is wanted.
struct PictureRequest {
    platform::HANDLE event = nullptr;  // manual reset, set when the picture is written
    std::mutex* lock = nullptr;        // the picture lock
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    int32_t form = PICTURE_FORM_WHOLE;
};

// Writes the RGB24 frame `frame` (`width` x `height`, rows `width` x 3 bytes apart, in the frame's
// own order) to `out` in `form`, never past `size` bytes; returns the bytes the form spans.
// The whole frame is `length` bytes; the other forms read only the first width x height x 3.
size_t WritePicture(const uint8_t* frame, size_t length, int32_t width, int32_t height, int32_t form,
                    uint8_t* out, size_t size);

class CPictureGrabberCB : public media::ISampleGrabberCB {
  public:
    static constexpr const char* kObjectName = "SGCB";

    // A null request makes every sample pass unanswered.
    CPictureGrabberCB(PictureRequest* request, int32_t width, int32_t height);

    media::HRESULT SampleCB(double sampleTime, const media::Sample& sample) override;
    media::HRESULT BufferCB(double sampleTime, const uint8_t* buffer, int32_t length) override;

  private:
    void answer(const uint8_t* data, int32_t length);

    PictureRequest* request_;
    int32_t width_, height_;
};

}  // namespace glancer
