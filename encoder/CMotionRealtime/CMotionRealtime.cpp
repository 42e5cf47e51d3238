#include "CMotionRealtime/CMotionRealtime.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "dataFormat/PictureFlags.h"
#include "dfd/dfd.h"
#include "motion/activity4x4.h"
#include "motion/motionSearch.h"
#include "quantize/activity.h"
#include "systemCalls/systemCalls.h"

namespace quenmark {

namespace {

// Only the current picture's stride is passed on, so the reference has to have the same one.
// Reference copies keep the layout of the picture they were taken from.
motion::SearchPlanes planesOf(const YuvPicture* current, const YuvPicture* reference) {
    return {current->luma(), reference->luma(), static_cast<ptrdiff_t>(current->lumaStride()),
            current->lumaWidth, current->lumaHeight};
}

// Components are stored in 16 bits. The searches below pass doubled whole-pixel displacements, so
// a displacement of -7 pixels is stored as -14.
void write(MotionVector& entry, int x, int y, uint32_t error) {
    entry.x = static_cast<int16_t>(x);
    entry.y = static_cast<int16_t>(y);
    entry.error = static_cast<int32_t>(error);
}

// A null field stays a null pointer, which is how the Activity methods pass on a direction that
// the picture does not have.
const uint8_t* entriesOf(const MotionVectorField* field) {
    return field ? reinterpret_cast<const uint8_t*>(field->entries()) : nullptr;
}

// Whole pixels of a stored vector; (0, 0) for a neighbour outside the field.
motion::Displacement predictorAt(const MotionVectorField* field, int column, int row) {
    // The bounds test lets FullSearch8x8 ask for positions beyond the edge, such as row -1 or
    // column + 2, without special cases. A missing field gives (0, 0) as well.
    if (!field || column < 0 || row < 0 || column >= field->width || row >= field->height) return {0, 0};
    const MotionVector& v = field->at(column, row);
    return {motion::predictorComponent(v.x), motion::predictorComponent(v.y)};
}

}  // namespace

CMotionRealtime::CMotionRealtime(uint32_t macroblockSize)
    : CModule("Real-time Motion Estimation Module"), macroblockSize_(macroblockSize) {}

CMotionRealtime::~CMotionRealtime() {
    StopAndWait();  // the loop uses the buffers freed below
    FreeReferences();
    FreePredictorFields();
}

// Also used to clean up after a half-failed allocation: free accepts null, and the cleared
// pointers make a second call harmless.
void CMotionRealtime::FreePredictorFields() {
    std::free(pPredictorField);
    std::free(zeroPredictorField);
    pPredictorField = zeroPredictorField = nullptr;
    predictorFieldSize = 0;
}

uint32_t CMotionRealtime::SetConfiguration(uint32_t width, uint32_t height, uint32_t standard,
                                           uint32_t method, uint32_t parameter) {
    // The loop reads these settings and the predictor fields without a lock, so they may change
    // only while no thread runs.
    if (IsRunning()) {
        PrintError("The configuration can not be changed while the module is running.");
        return 0;
    }
    if (width == 0) {
        PrintError("Picture width is zero");
        return 0;
    }
    if (height == 0) {
        PrintError("Picture height is zero");
        return 0;
    }
    // A method without a search would leave the vector fields unwritten for the coder to read.
    if (method > SEARCH_STEP) {
        PrintError("Invalid motion search method %u (allowed range is 0 ... 3).", method);
        return 0;
    }
    // With both sides at most 65535, width * height is at most 4294836225, which still fits the
    // 32-bit product in BlockMatchesConfiguration.
    if (width > 0xFFFF || height > 0xFFFF) {
        PrintError("Invalid picture dimension %ux%u.", width, height);
        return 0;
    }
    pictureWidth = width;
    pictureHeight = height;
    mpegStandard = standard;
    searchMethod = method;
    searchParameter = parameter;

    FreePredictorFields();
    // The predictor fields count 16x16 macroblocks for both variants, as only FullSearch8x8 reads
    // them. A 720x576 picture gives 45x36 = 1620 entries. The division drops an incomplete
    // macroblock at the right or bottom edge.
    const uint32_t mbx = width / 16, mby = height / 16;
    predictorFieldSize = vectorGetSize(mbx, mby, 1);
    if (predictorFieldSize) {
        pPredictorField = vectorCreate(mbx, mby, 1);
        zeroPredictorField = vectorCreate(mbx, mby, 1);
        if (!pPredictorField || !zeroPredictorField) {
            PrintError("Failed to allocate %u bytes for the predictor fields.", 2 * predictorFieldSize);
            FreePredictorFields();
            return 0;
        }
        // Only the entries are cleared; the header that vectorCreate set up has to stay. The first
        // P picture after a configuration thus gets zero vectors as its temporal predictors.
        std::memset(pPredictorField->entries(), 0, size_t(mbx) * mby * sizeof(MotionVector));
        std::memset(zeroPredictorField->entries(), 0, size_t(mbx) * mby * sizeof(MotionVector));
    }
    return 1;
}

bool CMotionRealtime::AllocateReferences(const YuvPicture* first) {
    // The 16 extra bytes leave room for the shift of up to 15 bytes in CopyIntoReference.
    // BlockMatchesConfiguration refuses a picture larger than the size computed here, so the copy
    // can't run past the buffer.
    referenceSize_ = yuvGetSize(pictureWidth, pictureHeight, pictureWidth / 2, pictureHeight / 2, 8) + 16;
    referenceA.memory = static_cast<uint8_t*>(std::malloc(referenceSize_));
    referenceB.memory = static_cast<uint8_t*>(std::malloc(referenceSize_));
    if (!referenceA.memory || !referenceB.memory) {
        PrintError("Failed to allocate %u bytes for reference picture buffer.", referenceSize_);
        // One of the two allocations may have succeeded; this releases it and leaves both pointers
        // null.
        FreeReferences();
        return false;
    }
    // Both hold a real picture from the start, so that a stream that begins without two
    // anchors is still searched against valid planes.
    CopyIntoReference(referenceA, first);
    CopyIntoReference(referenceB, first);
    return true;
}

void CMotionRealtime::FreeReferences() {
    std::free(referenceA.memory);
    std::free(referenceB.memory);
    referenceA = referenceB = ReferenceBuffer{};
}

void CMotionRealtime::CopyIntoReference(ReferenceBuffer& buffer, const YuvPicture* picture) {
    // The difference mod 16 is how far the copy must move to get the source's alignment. With a
    // buffer address ending in hex C and a picture address ending in 4, (4 - 12) & 15 = 8, and C +
    // 8 ends in 4 again.
    const uintptr_t misalignment =
        (reinterpret_cast<uintptr_t>(picture) - reinterpret_cast<uintptr_t>(buffer.memory)) & 15;
    buffer.picture = reinterpret_cast<YuvPicture*>(buffer.memory + misalignment);
    // totalSize counts from the picture header, so header and planes are copied as one piece.
    memcpy_sse(buffer.picture, picture, picture->totalSize);
}

// The swap exchanges pointers only: the newest anchor becomes reference A, and the memory of the
// oldest is overwritten with the new one. With A = I0 and B = P3, the anchor P6 leaves A = P3 and
// B = P6.
void CMotionRealtime::ApplyReferenceRule(const YuvPicture* anchor) {
    std::swap(referenceA, referenceB);
    CopyIntoReference(referenceB, anchor);
}

bool CMotionRealtime::BlockMatchesConfiguration(const VideoFrameBuffer* block, uint32_t length) {
    // The sum is formed in 64 bits, so an offset close to 4 GiB can't wrap round and appear to
    // fit.
    auto fits = [&](uint64_t offset, uint64_t size) { return offset + size <= block->totalSize; };
    const uint32_t mbx = pictureWidth / macroblockSize_, mby = pictureHeight / macroblockSize_;
    // The order of the tests matters: totalSize is read only once the length covers the block
    // header, and the picture only once its own header is known to lie inside the block. Later
    // steps rely on ok to skip reads in the same way.
    bool ok = length >= VIDEO_FRAME_HEADER_SIZE && block->totalSize <= length &&
              fits(block->pictureOffset, YUV_PICTURE_HEADER_SIZE);
    const YuvPicture* picture = ok ? block->picture() : nullptr;
    ok =
        ok && picture->tag == YUV_PICTURE_TAG && fits(block->pictureOffset, picture->totalSize) &&
        picture->lumaWidth == pictureWidth && picture->lumaHeight == pictureHeight &&
        picture->bitsPerSample == 8 && picture->lumaSize >= pictureWidth * pictureHeight &&
        uint64_t{picture->lumaOffset} + picture->lumaSize <= picture->totalSize &&
        picture->totalSize <= yuvGetSize(pictureWidth, pictureHeight, pictureWidth / 2, pictureHeight / 2, 8);
    // Each of the four fields must be present, with one entry per macroblock of this variant:
    // 45x36 entries for 720x576 with size 16, or 90x72 with size 8. An offset of 0 is refused.
    for (uint32_t i = 0; ok && i < 4; ++i) {
        const uint32_t offset = block->vectorOffset[i];
        ok = offset && fits(offset, MOTION_VECTOR_FIELD_HEADER_SIZE);
        const MotionVectorField* field = ok ? block->vectors(static_cast<VectorFieldIndex>(i)) : nullptr;
        ok = ok && field->tag == MOTION_VECTOR_FIELD_TAG && field->width == mbx && field->height == mby &&
             field->entriesPerMacroblock == 1 && field->entryOffset >= MOTION_VECTOR_FIELD_HEADER_SIZE &&
             fits(offset, uint64_t{field->entryOffset} + uint64_t{mbx} * mby * sizeof(MotionVector));
    }
    const YuvPicture* info =
        ok && block->infoOffset && fits(block->infoOffset, YUV_PICTURE_HEADER_SIZE) ? block->info() : nullptr;
    // The information picture has one column per macroblock, so its width is mbx * mby, for
    // example 1620 for 45x36, and its rows hold the values of that macroblock.
    ok = ok && info && info->tag == YUV_PICTURE_TAG && info->lumaWidth == mbx * mby &&
         info->lumaHeight >= MACROBLOCK_INFO_ROWS &&
         fits(block->infoOffset, uint64_t{info->lumaOffset} + info->lumaSize) &&
         info->lumaSize >= mbx * mby * MACROBLOCK_INFO_ROWS;
    if (!ok) {
        PrintError("The picture block of frame %u does not match the configured picture size %ux%u.",
                   picture ? picture->frameNumber : 0u, pictureWidth, pictureHeight);
    }
    return ok;
}

void CMotionRealtime::MainLoop() {
    // The queue must exist before SignalStarted, because other stages may push as soon as
    // StartLoop returns. Leaving here without the signal makes StartLoop return 0.
    if (!inputFifo[0].Create(2, 0)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        return;
    }
    UpdateStatus(STATE_RUNNING);
    SignalStarted();

    while (State() == STATE_RUNNING) {
        void* data = nullptr;
        uint32_t length = 0;
        if (!FetchInputData(&data, &length, 0)) break;
        // A null block marks the end of the stream. It is passed on so that the next stage ends
        // too, and the state becomes finished only if that worked.
        if (!data) {
            if (TransmitOutputData(nullptr, 0)) UpdateStatus(STATE_FINISHED);
            break;
        }
        currentBlock = static_cast<VideoFrameBuffer*>(data);
        // The first test also keeps the subtraction in the second from wrapping below zero.
        const bool readable = length >= VIDEO_FRAME_HEADER_SIZE + YUV_PICTURE_HEADER_SIZE &&
                              currentBlock->pictureOffset <= length - YUV_PICTURE_HEADER_SIZE;
        currentPicture = readable ? currentBlock->picture() : nullptr;
        const uint32_t flags = currentPicture ? currentPicture->flags : 0;

        // A block without a readable picture has flags 0 and would look like one with planes, so
        // it is sent into this branch to be reported.
        if (!currentPicture || !(flags & PICTURE_DUMMY_MASK)) {
            // A picture with planes: check its parts and find the stage's fields in it.
            if (!currentPicture || !BlockMatchesConfiguration(currentBlock, length)) {
                if (!currentPicture)
                    PrintError("Received a picture block of %u bytes without a picture.", length);
                Fail(ERROR_PROCESSING);
                // currentBlock is still set when the loop is left here, and the free after the
                // loop releases it.
                break;
            }
            if (!(flags & PICTURE_TYPE_MASK)) {
                PrintError("Picture of frame %u has no picture type (flags 0x%x).",
                           currentPicture->frameNumber, flags);
                Fail(ERROR_PROCESSING);
                break;
            }
            // The references are allocated at the first picture with planes, since that picture
            // also supplies their first content.
            if (!referenceA.memory && !AllocateReferences(currentPicture)) {
                Fail(ERROR_MEMORY);
                break;
            }
            fieldA = currentBlock->vectors(VECTORS_FORWARD);
            fieldB = currentBlock->vectors(VECTORS_BACKWARD);
            fieldC = currentBlock->vectors(VECTORS_BIDIRECTIONAL_FORWARD);
            fieldD = currentBlock->vectors(VECTORS_BIDIRECTIONAL_BACKWARD);
            infoPicture = currentBlock->info();
            infoPicture->frameNumber = currentPicture->frameNumber;
            infoPicture->flags = flags;
            infoPicture->forwardDistance = currentPicture->forwardDistance;
            infoPicture->backwardDistance = currentPicture->backwardDistance;
            if (flags & PICTURE_I) {
                ApplyReferenceRule(currentPicture);
                ProcessIPicture();
            } else if (flags & PICTURE_P) {
                // The rule has to run before the search. It moves the previous anchor into
                // reference A, which ProcessPPicture searches; reference B is then a copy of this
                // picture itself.
                ApplyReferenceRule(currentPicture);
                ProcessPPicture();
            } else {
                // B pictures leave the references alone: A is the earlier anchor and B the later
                // one, which came first in coding order.
                ProcessBPicture();
            }
        }
        // The members are cleared before the hand-over because the block belongs to the receiver
        // even if that fails. Otherwise the free after the loop would release it a second time.
        VideoFrameBuffer* block = currentBlock;
        currentBlock = nullptr;
        currentPicture = nullptr;
        infoPicture = nullptr;
        fieldA = fieldB = fieldC = fieldD = nullptr;
        if (!TransmitOutputData(block, block->totalSize)) break;
    }
    std::free(currentBlock);  // a block still held when the loop ended early
    currentBlock = nullptr;
    inputFifo[0].Close();
    FreeReferences();
}

// Works through the macroblocks in raster order, which the star search depends on: it reads
// vectors that this same call has already written to output.
void CMotionRealtime::FullSearch8x8(const YuvPicture* current, const YuvPicture* reference,
                                    const MotionVectorField* predictor, MotionVectorField* output,
                                    bool pFlag) {
    const motion::SearchPlanes planes = planesOf(current, reference);
    const motion::VectorRange codable = motion::codableRange(mpegStandard);
    const int mbx = planes.width / 16, mby = planes.height / 16;
    for (int row = 0; row < mby; ++row) {
        for (int column = 0; column < mbx; ++column) {
            const int x = 16 * column, y = 16 * row;
            MotionVector& entry = output->at(column, row);
            motion::SearchResult r;
            switch (searchMethod) {
                case SEARCH_ZERO:
                    r = motion::zeroSearch(planes, x, y);
                    break;
                case SEARCH_FULL:
                    r = motion::fullSearch(planes, x, y, searchParameter, codable);
                    break;
                case SEARCH_STAR: {
                    // The previous macroblock in raster order and the one above come from this
                    // picture's output; a P picture adds the last P picture's vectors.
                    const int index = row * mbx + column;
                    motion::Displacement predictors[6] = {
                        index > 0 ? predictorAt(output, (index - 1) % mbx, (index - 1) / mbx)
                                  : motion::Displacement{0, 0},
                        predictorAt(output, column, row - 1),
                        {0, 0},
                    };
                    int count = 3;
                    if (pFlag) {
                        // These three come from the last P picture, whose field is complete, so
                        // positions to the right and below can be used too.
                        predictors[count++] = predictorAt(predictor, column + 2, row);
                        predictors[count++] = predictorAt(predictor, column, row + 2);
                        predictors[count++] = predictorAt(predictor, column, row);
                    }
                    r = motion::asymPredStarSearch(planes, x, y, searchParameter, column, row,
                                                   std::span<const motion::Displacement>(predictors, count));
                    // The star search is not given the codable range, unlike the full and step
                    // searches, so its vector is clipped here, after doubling.
                    write(entry, motion::clipComponent(2 * r.dx, codable.horizontal),
                          motion::clipComponent(2 * r.dy, codable.vertical), r.error);
                    // Goes on with the next macroblock, past the common write below, which would
                    // store the vector unclipped.
                    continue;
                }
                // Stands for SEARCH_STEP, as SetConfiguration refuses larger values.
                default:
                    r = motion::stepsearch(planes, x, y, codable);
                    break;
            }
            write(entry, 2 * r.dx, 2 * r.dy, r.error);
        }
    }
}

void CMotionRealtime::JointSearch8x8(const YuvPicture* current, const YuvPicture* forward,
                                     const YuvPicture* backward, MotionVectorField* c, MotionVectorField* d) {
    const dfd::DfdKernels& k = dfd::dfdKernels();
    const ptrdiff_t stride = current->lumaStride();
    const int mbx = current->lumaWidth / 16, mby = current->lumaHeight / 16;
    alignas(32) uint8_t gathered[dfd::kGatheredSub64];
    for (int row = 0; row < mby; ++row)
        for (int column = 0; column < mbx; ++column) {
            // Start of the macroblock in the plane: row 1, column 2 with a stride of 720 gives 16
            // * 720 + 32 = 11552. The same offset is used in all three planes, so they must share
            // one stride.
            const ptrdiff_t offset = 16 * row * stride + 16 * column;
            k.setInput_dfd16x16_sub64_sse(current->luma() + offset, stride, gathered);
            const uint32_t error =
                k.did16x16_sub64_MB(gathered, forward->luma() + offset, backward->luma() + offset, stride);
            write(c->at(column, row), 0, 0, error);
            write(d->at(column, row), 0, 0, error);
        }
}

// Compares co-located areas only, without trying other positions. The counts divide by 8, matching
// the macroblock size of 8 that the 4x4 variant is checked against.
void CMotionRealtime::FullSearch4x4(const YuvPicture* current, const YuvPicture* reference,
                                    MotionVectorField* output) {
    const dfd::DfdKernels& k = dfd::dfdKernels();
    const ptrdiff_t stride = current->lumaStride();
    const int mbx = current->lumaWidth / 8, mby = current->lumaHeight / 8;
    for (int row = 0; row < mby; ++row)
        for (int column = 0; column < mbx; ++column) {
            const ptrdiff_t offset = 8 * row * stride + 8 * column;
            write(output->at(column, row), 0, 0,
                  k.dfd8x8_sub32(current->luma() + offset, reference->luma() + offset, stride));
        }
}

// 8x8 variant.

void CMotionRealtime8x8::Activity(const MotionVectorField* forward, const MotionVectorField* backward,
                                  const MotionVectorField* bidirectional) {
    const uint8_t* const fields[3] = {entriesOf(forward), entriesOf(backward), entriesOf(bidirectional)};
    activity(currentPicture->luma(), currentPicture->lumaStride(), pictureWidth / 16, pictureHeight / 16,
             fields, infoPicture->luma(), infoPicture->lumaStride());
}

void CMotionRealtime8x8::ProcessIPicture() {
    Activity(nullptr, nullptr, nullptr);
}

void CMotionRealtime8x8::ProcessPPicture() {
    FullSearch8x8(currentPicture, ReferenceA(), pPredictorField, fieldA, true);
    // Copied only after the search, which still reads the previous P picture's vectors from this
    // field. It is null if the configuration gave no predictor field.
    if (pPredictorField)
        std::memcpy(pPredictorField->entries(), fieldA->entries(),
                    size_t(pPredictorField->macroblocks) * sizeof(MotionVector));
    Activity(fieldA, nullptr, nullptr);
}

// With pFlag false the predictor field is not read, and pPredictorField is left as it is, so the
// next P picture still finds the vectors of the last P picture.
void CMotionRealtime8x8::ProcessBPicture() {
    FullSearch8x8(currentPicture, ReferenceA(), zeroPredictorField, fieldA, false);
    FullSearch8x8(currentPicture, ReferenceB(), zeroPredictorField, fieldB, false);
    JointSearch8x8(currentPicture, ReferenceA(), ReferenceB(), fieldC, fieldD);
    // fieldC is enough for the joint case, since JointSearch8x8 writes the same vector and error
    // to fieldD.
    Activity(fieldA, fieldB, fieldC);
}

// 4x4 variant.

void CMotionRealtime4x4::Activity(const MotionVectorField* forward, const MotionVectorField* backward) {
    activity4x4(currentPicture->luma(), currentPicture->lumaStride(), pictureWidth / 8, pictureHeight / 8,
                entriesOf(forward), entriesOf(backward), infoPicture->luma(), infoPicture->lumaStride());
}

void CMotionRealtime4x4::ProcessIPicture() {
    Activity(nullptr, nullptr);
}

void CMotionRealtime4x4::ProcessPPicture() {
    FullSearch4x4(currentPicture, ReferenceA(), fieldA);
    Activity(fieldA, nullptr);
}

// This variant has no joint error: fieldC and fieldD are not written here, and the activity
// measure takes just the two directions.
void CMotionRealtime4x4::ProcessBPicture() {
    FullSearch4x4(currentPicture, ReferenceA(), fieldA);
    FullSearch4x4(currentPicture, ReferenceB(), fieldB);
    Activity(fieldA, fieldB);
}

}  // namespace quenmark
