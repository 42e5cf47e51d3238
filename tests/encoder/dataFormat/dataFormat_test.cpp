/*
 * Fixes the byte layout of the picture, motion vector field and frame buffer blocks. Each kind has
 * a size function and a create function, and the tests check that the header fields written on
 * creation agree with the size computed beforehand. Offsets count from the start of the structure
 * that holds them, so a frame buffer can embed whole pictures and vector fields, each with its own
 * header. Each created object is one allocation, released with a single std::free. Sizes of 0 and
 * null pointers stand for rejected arguments.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dataFormat/DummyPicture.h"
#include "dataFormat/MotionVectorField.h"
#include "dataFormat/PictureFlags.h"
#include "dataFormat/VideoFrameBuffer.h"
#include "dataFormat/YuvPicture.h"

using namespace quenmark;

namespace {

TEST(YuvPicture, GetSizeRoundsPlanesAndAddsHeaderAndAlignment) {
    EXPECT_EQ(yuvGetSize(720, 480, 360, 240, 8), 720u * 480 + 64 + 2 * 360 * 240 + 16);
    EXPECT_EQ(yuvGetSize(3, 3, 0, 0, 8), 16u + 64 + 16);  // 9 rounds to 16
    // At 16 bits, 3 x 1 samples take 6 bytes and round up to 8. Each 1 x 1 chroma plane takes 2
    // bytes and also rounds up to 8, so planes are rounded separately.
    EXPECT_EQ(yuvGetSize(3, 1, 1, 1, 16), 8u + 64 + 2 * 8 + 16);
    EXPECT_EQ(yuvGetSize(16, 16, 8, 8, 32), 1024u + 64 + 2 * 256 + 16);
    // A sample depth of 12 and a zero luma width or height are reported as size 0.
    EXPECT_EQ(yuvGetSize(16, 16, 8, 8, 12), 0u);
    EXPECT_EQ(yuvGetSize(0, 16, 8, 8, 8), 0u);
    EXPECT_EQ(yuvGetSize(16, 0, 0, 0, 8), 0u);
}

// The luma plane starts on a 16-byte boundary 65 to 80 bytes after the header, wherever the
// header is; every plane stays inside the bytes that yuvGetSize asks for.
TEST(YuvPicture, FillHeaderAlignsLumaForEveryHeaderAddress) {
    const uint32_t size = yuvGetSize(24, 10, 12, 5, 8);
    // The extra 64 bytes leave room for moving the start: at most 15 bytes to reach a 16-byte
    // boundary and at most 12 more for the shift.
    std::vector<uint8_t> memory(size + 64);
    for (uint32_t shift = 0; shift < 16; shift += 4) {
        // Rounds the vector's address up to a multiple of 16 and then adds the shift, so the
        // header's address modulo 16 is exactly 0, 4, 8 or 12 whatever the allocator returned.
        uint8_t* start = memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16 + shift;
        auto* p = reinterpret_cast<YuvPicture*>(start);
        // The header starts out as nonzero bytes, so the zero checks on flags, frameNumber and
        // reserved pass only if yuvFillHeader() writes those fields itself.
        std::memset(start, 0xAB, 64);
        yuvFillHeader(p, 24, 10, 12, 5, 8, 0);
        EXPECT_EQ(p->tag, YUV_PICTURE_TAG);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->luma()) % 16, 0u);
        EXPECT_GE(p->lumaOffset, 65u);
        EXPECT_LE(p->lumaOffset, 80u);
        EXPECT_EQ(p->lumaSize, 240u);
        EXPECT_EQ(p->chromaSize, 60u);
        EXPECT_EQ(p->uOffset, p->lumaOffset + 240);
        EXPECT_EQ(p->vOffset, p->uOffset + 64);  // 60 rounded up to 8
        EXPECT_EQ(p->totalSize, p->vOffset + 64);
        EXPECT_LE(p->totalSize, size);
        EXPECT_EQ(p->flags, 0u);
        EXPECT_EQ(p->frameNumber, 0u);
        for (uint8_t b : p->reserved)
            EXPECT_EQ(b, 0);
    }
}

TEST(YuvPicture, WithoutChromaEndsAfterRoundedLuma) {
    YuvPicture* p = yuvCreate(13, 4, 0, 0, 8, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->uOffset, 0u);
    EXPECT_EQ(p->vOffset, 0u);
    EXPECT_EQ(p->u(), nullptr);
    // 13 * 4 = 52 bytes of luma round up to 56, and nothing follows them when there is no chroma.
    EXPECT_EQ(p->totalSize, p->lumaOffset + 56);
    std::free(p);

    YuvPicture* c = yuvCreate(8, 8, 4, 4, 16, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->format, 1);
    EXPECT_EQ(c->bitsPerSample, 16);
    EXPECT_EQ(c->lumaSize, 128u);
    // The stride is in bytes, not samples: 8 samples of 16 bits take 16.
    EXPECT_EQ(c->lumaStride(), 16u);
    std::free(c);
    EXPECT_EQ(yuvCreate(8, 8, 4, 4, 24, 0), nullptr);
}

TEST(MotionVectorField, SizesAndHeader) {
    EXPECT_EQ(vectorGetSize(45, 30, 1), 45u * 30 * 8 + 24);
    EXPECT_EQ(vectorGetSize(45, 30, 2), 2u * 45 * 30 * 8 + 24);
    EXPECT_EQ(vectorGetSize(0, 30, 1), 0u);
    MotionVectorField* f = vectorCreate(3, 2, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->tag, MOTION_VECTOR_FIELD_TAG);
    EXPECT_EQ(f->totalSize, 72u);
    EXPECT_EQ(f->macroblocks, 6u);
    EXPECT_EQ(f->entryOffset, 24u);
    // Column 2 of row 1 in a field 3 wide is entry 1 * 3 + 2 = 5. At 8 bytes an entry, after the
    // 24-byte header, it lies at byte 64.
    f->at(2, 1) = MotionVector{-3, 4, 1000};
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&f->at(2, 1)) - reinterpret_cast<uint8_t*>(f), 24 + 5 * 8);
    EXPECT_EQ(f->entries()[5].error, 1000);
    std::free(f);
}

// Every part lies inside the block, in the order of the table, without overlap.
TEST(VideoFrameBuffer, LaysOutEveryPartInOrder) {
    struct Case {
        uint32_t w, h, m;
    };
    for (const Case c : {Case{720, 480, 16}, Case{352, 240, 16}, Case{360, 288, 8}, Case{16, 16, 16}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " m" << c.m);
        // For 720x480 with 16x16 macroblocks this is 45 * 30 = 1350. The info picture is this many
        // samples wide and 4 rows high, one sample per macroblock in each row.
        const uint32_t mbs = (c.w / c.m) * (c.h / c.m);
        const uint32_t size = videoFrameGetSize(c.w, c.h, c.m);
        EXPECT_EQ(size, 32 + yuvGetSize(c.w, c.h, c.w / 2, c.h / 2, 8) +
                            4 * vectorGetSize(c.w / c.m, c.h / c.m, 1) + yuvGetSize(mbs, 4, 0, 0, 8));
        VideoFrameBuffer* b = videoFrameCreate(c.w, c.h, c.m);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->totalSize, size);
        EXPECT_EQ(b->pictureOffset, 32u);
        EXPECT_EQ(b->reserved, 0u);
        const YuvPicture* p = b->picture();
        EXPECT_EQ(p->lumaWidth, c.w);
        EXPECT_EQ(p->chromaHeight, c.h / 2);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->luma()) % 16, 0u);
        // The bound is an inequality because the picture's own total depends on how much padding
        // its luma alignment took, while the space set aside is the largest case.
        EXPECT_LE(32 + p->totalSize, b->vectorOffset[0]);
        for (uint32_t i = 0; i < 4; ++i) {
            const MotionVectorField* f = b->vectors(static_cast<VectorFieldIndex>(i));
            EXPECT_EQ(f->tag, MOTION_VECTOR_FIELD_TAG);
            EXPECT_EQ(f->width, c.w / c.m);
            EXPECT_EQ(f->height, c.h / c.m);
            EXPECT_EQ(b->vectorOffset[i] % 8, 0u);
            const uint32_t next = i < 3 ? b->vectorOffset[i + 1] : b->infoOffset;
            // Unlike the picture, the vector fields have a fixed size, so each must end exactly
            // where the next part begins.
            EXPECT_EQ(b->vectorOffset[i] + f->totalSize, next);
        }
        const YuvPicture* info = b->info();
        EXPECT_EQ(info->lumaWidth, mbs);
        EXPECT_EQ(info->lumaHeight, 4);
        EXPECT_EQ(info->chromaSize, 0u);
        EXPECT_LE(b->infoOffset + info->totalSize, size);
        EXPECT_EQ(b->infoRow(INFO_BACKWARD_ACTIVITY), info->base() + info->lumaOffset + 2 * mbs);
        std::free(b);
    }
    // An 8x8 picture holds no complete 16x16 macroblock, so there is nothing to lay out.
    EXPECT_EQ(videoFrameGetSize(8, 8, 16), 0u);
}

TEST(DummyPicture, HeaderOnly) {
    DummyPicture* d = dummyCreate(PICTURE_DUMMY_NEXT, 1234, 7, 2, 1);
    ASSERT_NE(d, nullptr);
    // The 32-byte frame header and a 64-byte picture header make up the whole block; the zero
    // offsets below mark the vector and info parts as absent.
    EXPECT_EQ(d->header.totalSize, 96u);
    EXPECT_EQ(d->header.pictureOffset, 32u);
    for (uint32_t v : d->header.vectorOffset)
        EXPECT_EQ(v, 0u);
    EXPECT_EQ(d->header.infoOffset, 0u);
    const YuvPicture* p = d->header.picture();
    EXPECT_EQ(p, &d->picture);
    EXPECT_EQ(p->tag, YUV_PICTURE_TAG);
    EXPECT_EQ(p->totalSize, 64u);
    EXPECT_EQ(p->bitsPerSample, 8);
    EXPECT_EQ(p->frameNumber, 1234u);
    EXPECT_EQ(p->flags, 0x08u);
    EXPECT_EQ(p->forwardDistance, 2);
    EXPECT_EQ(p->backwardDistance, 1);
    EXPECT_EQ(p->temporalReference, 7u);
    // The OR is zero only if each of the five fields is zero, so a single check covers them all.
    EXPECT_EQ(p->lumaSize | p->chromaSize | p->lumaOffset | p->uOffset | p->vOffset, 0u);
    EXPECT_TRUE(isDummyPicture(&d->header));
    std::free(d);
}

TEST(PictureFlags, Values) {
    EXPECT_EQ(PICTURE_I | PICTURE_GOP_HEADER | PICTURE_CLOSED_GOP | PICTURE_SEQUENCE_HEADER, 0xE1u);
    EXPECT_EQ(PICTURE_NEW_GOP | PICTURE_FIRST_FRAME, 0x900u);
    EXPECT_EQ(PICTURE_DUMMY_NEXT, 0x08u);
    EXPECT_EQ(PICTURE_DUMMY_PREV, 0x10u);
}

}  // namespace
