/*
 * Sizes and lays out the single block that holds a picture with its vector fields and macroblock
 * information. One private layout computation serves both the size query and the header fill, so
 * the bytes allocated and the offsets written agree; creation runs the two in turn.
 */
#include "dataFormat/VideoFrameBuffer.h"

#include <cstdlib>

namespace quenmark {

namespace {

struct Layout {
    uint32_t picture, vectors, info, total;
};

Layout layoutFor(uint32_t width, uint32_t height, uint32_t mbSize) {
    Layout l{};
    // Leaving here with all sizes 0 also keeps the divisions below from dividing by 0.
    if (!mbSize) return l;
    const uint32_t mbx = width / mbSize, mby = height / mbSize;
    l.picture = yuvGetSize(width, height, width / 2, height / 2, 8);
    l.vectors = vectorGetSize(mbx, mby, 1);
    l.info = yuvGetSize(mbx * mby, MACROBLOCK_INFO_ROWS, 0, 0, 8);
    if (!l.picture || !l.vectors || !l.info) return Layout{};
    // Summed in 64 bits so that a total too large for 32 bits gives 0 instead of wrapping. For 720
    // x 576 and mbSize 16: 32 + 622160 + 4 * 12984 + 6560 = 680688.
    const uint64_t total = uint64_t{VIDEO_FRAME_HEADER_SIZE} + l.picture + 4 * uint64_t{l.vectors} + l.info;
    l.total = total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
    return l;
}

}  // namespace

uint32_t videoFrameGetSize(uint32_t width, uint32_t height, uint32_t mbSize) {
    return layoutFor(width, height, mbSize).total;
}

void videoFrameFillHeader(VideoFrameBuffer* buffer, uint32_t width, uint32_t height, uint32_t mbSize) {
    const Layout l = layoutFor(width, height, mbSize);
    const uint32_t mbx = width / mbSize, mby = height / mbSize;
    buffer->totalSize = l.total;
    buffer->pictureOffset = VIDEO_FRAME_HEADER_SIZE;
    uint32_t offset = VIDEO_FRAME_HEADER_SIZE + l.picture;
    for (uint32_t& v : buffer->vectorOffset) {
        v = offset;
        offset += l.vectors;
    }
    buffer->infoOffset = offset;
    buffer->reserved = 0;

    // The offset table must be complete by now: picture(), vectors() and info() find their parts
    // through it.
    yuvFillHeader(buffer->picture(), width, height, width / 2, height / 2, 8, 0);
    for (uint32_t i = 0; i < 4; ++i)
        vectorFillHeader(buffer->vectors(static_cast<VectorFieldIndex>(i)), mbx, mby, 1);
    yuvFillHeader(buffer->info(), mbx * mby, MACROBLOCK_INFO_ROWS, 0, 0, 8, 0);
}

VideoFrameBuffer* videoFrameCreate(uint32_t width, uint32_t height, uint32_t mbSize) {
    const uint32_t size = videoFrameGetSize(width, height, mbSize);
    if (!size) return nullptr;
    auto* buffer = static_cast<VideoFrameBuffer*>(std::malloc(size));
    if (buffer) videoFrameFillHeader(buffer, width, height, mbSize);
    return buffer;
}

}  // namespace quenmark
