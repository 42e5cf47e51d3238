/*
 * Sizes, allocates and labels a motion vector field, a header followed by its entries;
 * vectorGetSize supplies the size for both allocation and header.
 */
#include "dataFormat/MotionVectorField.h"

#include <cstdlib>

namespace quenmark {

uint32_t vectorGetSize(uint32_t width, uint32_t height, uint32_t entries) {
    // The 64-bit first operand keeps the product from being computed in 32 bits.
    const uint64_t size = uint64_t{entries} * sizeof(MotionVector) * width * height;
    // Zero marks a zero dimension or a total beyond 32 bits, header included.
    if (!size || size + MOTION_VECTOR_FIELD_HEADER_SIZE > UINT32_MAX) return 0;
    return static_cast<uint32_t>(size + MOTION_VECTOR_FIELD_HEADER_SIZE);
}

void vectorFillHeader(MotionVectorField* field, uint32_t width, uint32_t height, uint32_t entries) {
    field->tag = MOTION_VECTOR_FIELD_TAG;
    field->totalSize = vectorGetSize(width, height, entries);
    field->width = static_cast<uint16_t>(width);
    field->height = static_cast<uint16_t>(height);
    field->macroblocks = width * height;
    field->entriesPerMacroblock = entries;
    field->entryOffset = MOTION_VECTOR_FIELD_HEADER_SIZE;
}

// Returns null for an unusable size or failed allocation; the entries themselves stay
// uninitialised.
MotionVectorField* vectorCreate(uint32_t width, uint32_t height, uint32_t entries) {
    const uint32_t size = vectorGetSize(width, height, entries);
    if (!size) return nullptr;
    auto* field = static_cast<MotionVectorField*>(std::malloc(size));
    if (field) vectorFillHeader(field, width, height, entries);
    return field;
}

}  // namespace quenmark
