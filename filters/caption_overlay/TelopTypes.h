#pragma once
// Result codes, colour and frame types of the caption overlay, with the sizes the interface's
// callers expect (HRESULT and COLORREF are 32-bit; COLORREF is 0x00BBGGRR).

#include <cstdint>

#include "common/HResult.h"

namespace scrivlet {

using COLORREF = uint32_t;

using filtercom::E_FAIL;
using filtercom::E_INVALIDARG;
using filtercom::E_NOTIMPL;
using filtercom::E_POINTER;
using filtercom::HRESULT;
using filtercom::S_FALSE;
using filtercom::S_OK;
using filtercom::VFW_E_TYPE_NOT_ACCEPTED;

inline constexpr char kClsidTelopInPlace[] = "{E852EF60-3266-11D5-B4F8-00902751CABA}";
inline constexpr char kIidTelopInPlace[] = "{F21A6740-3265-11D5-B4F8-00902751CABA}";
inline constexpr char kTelopInPlaceName[] = "Vantrelle Telop In Place";

enum _TELOP_MODE : uint32_t {
    TELOP_MODE_CHANNEL = 0,  // "%dch"
    TELOP_MODE_SVIDEO = 1,   // "S1"
    TELOP_MODE_VIDEO = 2,    // "V1"
    TELOP_MODE_CABLE = 3,    // "C%d"
};

// The two accepted frame layouts: packed YUY2 (Y0 U Y1 V) and 24-bit B, G, R.
enum class PixelFormat : uint8_t { Yuy2, Bgr24 };

inline constexpr uint32_t bytesPerPixel(PixelFormat format) {
    return format == PixelFormat::Yuy2 ? 2 : 3;
}

// A negotiated stream format.
struct VideoFormat {
    PixelFormat format = PixelFormat::Yuy2;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const VideoFormat&) const = default;
};

// One frame to draw into: picture row y at data + y * stride, or for a bottom-up frame (RGB24 with
// a positive height) at data + (height - 1 - y) * stride.
struct VideoFrame {
    PixelFormat format = PixelFormat::Yuy2;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;  // bytes per buffer line
    uint8_t* data = nullptr;
    bool bottomUp = false;
};

}  // namespace scrivlet
