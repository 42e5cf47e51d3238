#pragma once
// A picture that repeats an anchor in place of a frame the host skipped: the block header
// and the picture header only, no planes and no vector fields.

#include <cstddef>
#include <cstdint>

#include "dataFormat/VideoFrameBuffer.h"
#include "dataFormat/YuvPicture.h"

namespace quenmark {

struct DummyPicture {
    VideoFrameBuffer header;  // total size 96, picture offset 32, every other offset 0
    YuvPicture picture;       // tag, size 64, 8 bits, number, flags, distances, reference
};

inline constexpr uint32_t DUMMY_PICTURE_SIZE = 96;
static_assert(sizeof(DummyPicture) == DUMMY_PICTURE_SIZE);
static_assert(offsetof(DummyPicture, picture) == VIDEO_FRAME_HEADER_SIZE);

// Fills a whole dummy block; flags is PICTURE_DUMMY_NEXT or PICTURE_DUMMY_PREV.
void dummyFill(DummyPicture* dummy, uint32_t flags, uint32_t frameNumber, uint32_t temporalReference,
               uint16_t forwardDistance, uint16_t backwardDistance);

// malloc's and fills a dummy block; null when out of memory.
DummyPicture* dummyCreate(uint32_t flags, uint32_t frameNumber, uint32_t temporalReference,
                          uint16_t forwardDistance, uint16_t backwardDistance);

// A block is a dummy when its picture has no planes.
inline bool isDummyPicture(const VideoFrameBuffer* buffer) {
    return buffer->picture()->totalSize == YUV_PICTURE_HEADER_SIZE;
}

}  // namespace quenmark
