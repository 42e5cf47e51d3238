#pragma once
// The one place where media types become GStreamer caps and caps become media types.
//
// Uncompressed video is video/x-raw with the subtype as its format (RGB24 is BGR). DirectShow's RGB24
// with a positive height is bottom-up while GStreamer's BGR is top-down, so RGB24 caps carry
// row-order "bottom-up" or "top-down" and the frames keep the row order the type names.

#include <gst/gst.h>

#include <vector>

#include "MediaType.h"

namespace media {

// Caps for a type; zero fields become unfixed caps (a zero major type gives ANY); a type that
// carries no data (analog) gives empty caps. The caller owns the result.
GstCaps* ToCaps(const MediaType& type);

// The types a caps set offers: one per structure and format alternative, with the fields that are
// not fixed left zero. ANY caps give no types (see CapsAreAny).
std::vector<MediaType> FromCaps(const GstCaps* caps);

// The first type of fixed caps; false when the caps name no type this layer knows.
bool FromFixedCaps(const GstCaps* caps, MediaType* out);

}  // namespace media
