/*
 * Builds header-only picture blocks: dummyCreate allocates one and dummyFill writes both of its
 * headers in place, so a caller with its own storage can use the latter directly.
 */
#include "dataFormat/DummyPicture.h"

#include <cstdlib>
#include <cstring>

namespace quenmark {

void dummyFill(DummyPicture* dummy, uint32_t flags, uint32_t frameNumber, uint32_t temporalReference,
               uint16_t forwardDistance, uint16_t backwardDistance) {
    // Clearing first sets the offsets and fields not assigned below to zero, so a reused block
    // keeps no old values.
    std::memset(dummy, 0, sizeof *dummy);
    dummy->header.totalSize = DUMMY_PICTURE_SIZE;
    dummy->header.pictureOffset = VIDEO_FRAME_HEADER_SIZE;
    YuvPicture& p = dummy->picture;
    p.tag = YUV_PICTURE_TAG;
    // Counting the header alone is what makes isDummyPicture recognise the block.
    p.totalSize = YUV_PICTURE_HEADER_SIZE;
    p.bitsPerSample = 8;
    p.frameNumber = frameNumber;
    p.flags = flags;
    p.forwardDistance = forwardDistance;
    p.backwardDistance = backwardDistance;
    p.temporalReference = temporalReference;
}

DummyPicture* dummyCreate(uint32_t flags, uint32_t frameNumber, uint32_t temporalReference,
                          uint16_t forwardDistance, uint16_t backwardDistance) {
    // Comes from malloc, so the caller releases it with free.
    auto* dummy = static_cast<DummyPicture*>(std::malloc(sizeof(DummyPicture)));
    if (dummy) dummyFill(dummy, flags, frameNumber, temporalReference, forwardDistance, backwardDistance);
    return dummy;
}

}  // namespace quenmark
