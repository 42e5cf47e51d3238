#pragma once
// The simulated card's capture and preview pins: one live source each, both paced by the
// pipeline's clock at 29.97 Hz, so frame n of either pin is at n x 1001/30000 s and has media
// time (buffer offset) n.

#include <gst/gst.h>

#include <memory>

#include "DeviceTypes.h"

namespace devices {

class SimulatedCard;

// Pin names of the video capture filter and the sizes its pins offer (YUY2, RGB24 bottom-up or
// top-down, 30000/1001 frames a second).
inline constexpr const char* kCapturePinName = "キャプチャ";
inline constexpr const char* kPreviewPinName = "プレビュー";
struct FrameSize {
    int32_t width, height;
};
inline constexpr FrameSize kCaptureSizes[] = {{720, 480}, {640, 480}, {352, 240},
                                              {320, 240}, {720, 240}, {640, 240}};
// Caps of every format above.
GstCaps* CaptureFormatsCaps();

HRESULT AddSimulatedVideoPins(GstBin* bin, std::shared_ptr<SimulatedCard> card);

}  // namespace devices
