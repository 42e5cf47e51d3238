// The picture formats of the capture filter's pins, set through their stream configs as video-info
// types: YUY2 (16 bits, "YUY2") or RGB24 (24 bits, no compression) at one of the seven sizes.

#include <array>

#include "CTVCapture.h"
#include "MediaType.h"

namespace tvapi {

namespace {

struct PinSize {
    int32_t width, height;
};
constexpr std::array<PinSize, 7> kPinSizes = {
    {{720, 480}, {640, 480}, {352, 240}, {352, 240}, {320, 240}, {720, 240}, {640, 240}}};
constexpr int32_t kTopDownYuy2Index = 4;   // the one format given a negative height
constexpr uint32_t kFramesPerSecond = 30;  // of the bit-rate field

}  // namespace

uint32_t CTVCapture::SetPinFormat(CapturePin pin, PinSubtype subtype, int32_t sizeIndex) {
    if (sizeIndex < 0 || sizeIndex >= static_cast<int32_t>(kPinSizes.size())) return TVAPI_ERR_INVALID_PARAM;
    if (subtype != FORMAT_YUY2 && subtype != FORMAT_RGB24) return TVAPI_ERR_INVALID_PARAM;
    media::StreamConfig* config = pin == PIN_CAPTURE ? m_pCaptureConfig : m_pPreviewConfig;
    if (!config) return TVAPI_ERR_NULL_POINTER;

    const PinSize size = kPinSizes[static_cast<size_t>(sizeIndex)];
    const bool yuy2 = subtype == FORMAT_YUY2;
    media::BITMAPINFOHEADER bmi;
    bmi.biWidth = size.width;
    // RGB24 with a positive height is bottom-up, as the overlay and the still pictures expect.
    bmi.biHeight = yuy2 && sizeIndex == kTopDownYuy2Index ? -size.height : size.height;
    bmi.biPlanes = 1;
    bmi.biBitCount = yuy2 ? 16 : 24;
    bmi.biCompression = yuy2 ? media::MakeFourCC('Y', 'U', 'Y', '2') : 0;
    bmi.biSizeImage =
        bmi.biBitCount / 8u * static_cast<uint32_t>(size.width) * static_cast<uint32_t>(size.height);

    media::VIDEOINFOHEADER info;
    info.dwBitRate = bmi.biSizeImage * kFramesPerSecond;
    info.bmiHeader = bmi;

    media::MediaType type;
    type.majortype = media::MEDIATYPE_Video;
    type.subtype = yuy2 ? media::MEDIASUBTYPE_YUY2 : media::MEDIASUBTYPE_RGB24;
    type.bFixedSizeSamples = true;
    type.lSampleSize = bmi.biSizeImage;
    type.formattype = media::FORMAT_VideoInfo;
    type.format = info;
    return media::SUCCEEDED(config->SetFormat(type)) ? TVAPI_OK : TVAPI_ERR_SET;
}

}  // namespace tvapi
