#include "CPictureGrabberCB.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "waits/Event.h"

namespace glancer {

namespace {

// Every `step`-th row and pixel of the frame, `gap` bytes left untouched after each output row.
size_t Subsample(const uint8_t* frame, size_t width, size_t height, size_t step, size_t gap, uint8_t* out,
                 size_t size) {
    const size_t stride = width * 3;
    size_t at = 0;
    for (size_t row = 0; row < height; row += step) {
        const uint8_t* line = frame + row * stride;
        for (size_t x = 0; x < width; x += step)
            for (size_t k = 0; k < 3; ++k, ++at)
                if (at < size) out[at] = line[x * 3 + k];
        at += gap;
    }
    return at;
}

size_t FrameBytes(int32_t width, int32_t height) {
    return static_cast<size_t>(std::abs(width)) * static_cast<size_t>(std::abs(height)) * 3;
}

}  // namespace

size_t WritePicture(const uint8_t* frame, size_t length, int32_t width, int32_t height, int32_t form,
                    uint8_t* out, size_t size) {
    const size_t w = static_cast<size_t>(std::abs(width)), h = static_cast<size_t>(std::abs(height));
    switch (form) {
        case PICTURE_FORM_QUARTER:
            return Subsample(frame, w, h, 4, kQuarterRowGap, out, size);
        case PICTURE_FORM_HALF:
            return Subsample(frame, w, h, 2, 0, out, size);
        default:
            std::memcpy(out, frame, std::min(length, size));
            return length;
    }
}

CPictureGrabberCB::CPictureGrabberCB(PictureRequest* request, int32_t width, int32_t height)
    : request_(request), width_(width), height_(height) {}

media::HRESULT CPictureGrabberCB::SampleCB(double, const media::Sample& sample) {
    answer(sample.data, sample.length);
    return media::S_OK;
}

media::HRESULT CPictureGrabberCB::BufferCB(double, const uint8_t* buffer, int32_t length) {
    answer(buffer, length);
    return media::S_OK;
}

void CPictureGrabberCB::answer(const uint8_t* data, int32_t length) {
    if (!request_ || !request_->lock) return;
    std::lock_guard lock(*request_->lock);
    if (!request_->buffer) return;
    // A sample shorter than the picture format's frame is not a picture: the request waits for
    // the next whole one rather than being answered from bytes that are not there.
    const size_t frame = FrameBytes(width_, height_);
    if (!data || length <= 0 || frame == 0 || static_cast<size_t>(length) < frame) return;
    WritePicture(data, static_cast<size_t>(length), width_, height_, request_->form, request_->buffer,
                 request_->size);
    request_->buffer = nullptr;
    request_->size = 0;
    platform::SetEvent(request_->event);
}

}  // namespace glancer
