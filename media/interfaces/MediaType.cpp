/*
 * Builds uncompressed video and PCM types and answers size and matching questions about them.
 * MakeVideoType takes its bit depth from BitsPerPixel and its byte count from ImageSize, then
 * derives the bit rate from that count, so the size rules live in one place. The functions share
 * no state and work only on their arguments.
 */
#include "MediaType.h"

#include <cstdlib>

namespace media {

const BITMAPINFOHEADER* MediaType::bitmapHeader() const {
    if (auto* v = videoInfo()) return &v->bmiHeader;
    if (auto* v = videoInfo2()) return &v->bmiHeader;
    return nullptr;
}

// The format type follows the same wildcard rule as the other two ids. The format block and the
// sample size are not compared, so two picture sizes of one subtype match the same pattern.
bool MatchesPattern(const MediaType& pattern, const MediaType& type) {
    if (!(pattern.majortype == GUID_NULL) && !(pattern.majortype == type.majortype)) return false;
    if (!(pattern.subtype == GUID_NULL) && !(pattern.subtype == type.subtype)) return false;
    if (!(pattern.formattype == GUID_NULL) && !(pattern.formattype == type.formattype)) return false;
    return true;
}

uint16_t BitsPerPixel(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY) return 16;
    if (subtype == MEDIASUBTYPE_RGB24) return 24;
    if (subtype == MEDIASUBTYPE_YV12) return 12;
    if (subtype == MEDIASUBTYPE_YVU9) return 9;
    return 0;
}

// Signs are dropped, so bottom-up and top-down pictures have equal sizes. An RGB24 row of 10
// pixels takes 30 bytes, padded to 32. YV12 at 320x240 is 76800 luma bytes plus two chroma planes
// of 19200, 115200 in all.
uint32_t ImageSize(const GUID& subtype, int32_t width, int32_t height) {
    const uint32_t w = static_cast<uint32_t>(std::abs(width));
    const uint32_t h = static_cast<uint32_t>(std::abs(height));
    if (subtype == MEDIASUBTYPE_RGB24) return ((w * 3 + 3) & ~3u) * h;  // rows padded to 32 bits
    if (subtype == MEDIASUBTYPE_YV12) return w * h + 2 * ((w / 2) * (h / 2));
    if (subtype == MEDIASUBTYPE_YVU9) return w * h + 2 * ((w / 4) * (h / 4));
    return w * h * BitsPerPixel(subtype) / 8;
}

MediaType MakeVideoType(const GUID& subtype, int32_t width, int32_t height, REFERENCE_TIME frameTime) {
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = FORMAT_VideoInfo;
    mt.bFixedSizeSamples = true;
    VIDEOINFOHEADER vih;
    vih.AvgTimePerFrame = frameTime;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biBitCount = BitsPerPixel(subtype);
    // RGB24's id is not built from a four-character code, so its Data1 must not end up here.
    vih.bmiHeader.biCompression = subtype == MEDIASUBTYPE_RGB24 ? 0 : subtype.Data1;
    vih.bmiHeader.biSizeImage = ImageSize(subtype, width, height);
    // The guard keeps an unknown period from dividing by zero, and the product is taken in 64
    // bits. 115200 bytes at 400000 (25 Hz) give 23040000 bits per second.
    if (frameTime > 0)
        vih.dwBitRate =
            static_cast<uint32_t>(static_cast<int64_t>(vih.bmiHeader.biSizeImage) * 8 * 10000000 / frameTime);
    mt.lSampleSize = vih.bmiHeader.biSizeImage;
    mt.format = vih;
    return mt;
}

MediaType MakePcmType(uint32_t rate, uint16_t channels, uint16_t bits) {
    MediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.bFixedSizeSamples = true;
    WAVEFORMATEX wf;
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = channels;
    wf.nSamplesPerSec = rate;
    wf.wBitsPerSample = bits;
    // One frame across all channels: 16-bit stereo gives 2 * 16 / 8 = 4 bytes, so 48000 Hz needs
    // 192000 bytes per second.
    wf.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    wf.nAvgBytesPerSec = rate * wf.nBlockAlign;
    mt.lSampleSize = wf.nBlockAlign;
    mt.format = wf;
    return mt;
}

}  // namespace media
