#pragma once
// Flags of a picture in the video chain (the flags word of its YuvPicture header).

#include <cstdint>

namespace quenmark {

enum PictureFlags : uint32_t {
    PICTURE_I = 0x01,
    PICTURE_P = 0x02,
    PICTURE_B = 0x04,
    PICTURE_DUMMY_NEXT = 0x08,  // dummy B repeating the following anchor
    PICTURE_DUMMY_PREV = 0x10,  // dummy B repeating the preceding anchor
    PICTURE_GOP_HEADER = 0x20,
    PICTURE_CLOSED_GOP = 0x40,
    PICTURE_SEQUENCE_HEADER = 0x80,
    PICTURE_NEW_GOP = 0x100,     // set by the video input stage on the first frame
    PICTURE_FIRST_FRAME = 0x800  // set by the video input stage on the first frame
};

inline constexpr uint32_t PICTURE_TYPE_MASK = PICTURE_I | PICTURE_P | PICTURE_B;
inline constexpr uint32_t PICTURE_DUMMY_MASK = PICTURE_DUMMY_NEXT | PICTURE_DUMMY_PREV;

}  // namespace quenmark
