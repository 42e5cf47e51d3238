#pragma once
// The media type record of the filters and the graph: major type, subtype, format type and the
// format block (video-info with its bitmap header, video-info 2, wave format), with the ids the
// filters use. Converted to and from GStreamer caps in MediaTypeCaps.h only.

#include <cstdint>
#include <variant>

#include "Guid.h"

namespace media {

using REFERENCE_TIME = int64_t;  // 100 ns units
using COLORREF = uint32_t;       // 0x00BBGGRR

struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // RGB: positive is bottom-up, negative top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;  // 0 for RGB, else the four-character code
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    friend bool operator==(const BITMAPINFOHEADER&, const BITMAPINFOHEADER&) = default;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate = 0;
    uint32_t dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
    friend bool operator==(const VIDEOINFOHEADER&, const VIDEOINFOHEADER&) = default;
};

struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate = 0;
    uint32_t dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    uint32_t dwInterlaceFlags = 0;
    uint32_t dwCopyProtectFlags = 0;
    uint32_t dwPictAspectRatioX = 0;
    uint32_t dwPictAspectRatioY = 0;
    uint32_t dwControlFlags = 0;
    uint32_t dwReserved2 = 0;
    BITMAPINFOHEADER bmiHeader;
    friend bool operator==(const VIDEOINFOHEADER2&, const VIDEOINFOHEADER2&) = default;
};

struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;  // 1 PCM
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    friend bool operator==(const WAVEFORMATEX&, const WAVEFORMATEX&) = default;
};

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct MediaType {
    GUID majortype;
    GUID subtype;
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;
    GUID formattype;
    std::variant<std::monostate, VIDEOINFOHEADER, VIDEOINFOHEADER2, WAVEFORMATEX> format;

    const VIDEOINFOHEADER* videoInfo() const { return std::get_if<VIDEOINFOHEADER>(&format); }
    const VIDEOINFOHEADER2* videoInfo2() const { return std::get_if<VIDEOINFOHEADER2>(&format); }
    const WAVEFORMATEX* waveFormat() const { return std::get_if<WAVEFORMATEX>(&format); }
    // The bitmap header of either video-info format, or null.
    const BITMAPINFOHEADER* bitmapHeader() const;

    friend bool operator==(const MediaType&, const MediaType&) = default;
};
using AM_MEDIA_TYPE = MediaType;

// Major types.
inline constexpr GUID MEDIATYPE_Video = FourCCGuid(MakeFourCC('v', 'i', 'd', 's'));
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid(MakeFourCC('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Stream = MakeGuid("0CC903B7-0F99-45C2-B410-6E3A19FF1D84");
inline constexpr GUID MEDIATYPE_AUXLine21Data = MakeGuid("F1F57FAD-CF62-4C8D-9055-7BC145539374");
inline constexpr GUID MEDIATYPE_AnalogVideo = MakeGuid("A6C6E9FD-9359-4636-841B-A4EE5DEF1D4B");
inline constexpr GUID MEDIATYPE_AnalogAudio = MakeGuid("5FBC93F6-883C-41C7-B537-65FE7E418990");

// Subtypes.
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid(MakeFourCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid(MakeFourCC('U', 'Y', 'V', 'Y'));
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid(MakeFourCC('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_YVU9 = FourCCGuid(MakeFourCC('Y', 'V', 'U', '9'));
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("7C18959D-16F8-4CEE-800F-50A6CFB725D6");
inline constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(WAVE_FORMAT_PCM);
inline constexpr GUID MEDIASUBTYPE_MPEG1System = MakeGuid("FB5A3D6D-F1D7-41ED-8E7E-0C33B893774B");
inline constexpr GUID MEDIASUBTYPE_MPEG2_PROGRAM = MakeGuid("6F602352-7573-4F60-8120-3AD68E8D892F");
// Elementary streams out of a program-stream splitter.
inline constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = MakeGuid("E06D8026-DB46-11CF-B4D1-00805F6CBBEA");
inline constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = FourCCGuid(0x0050);
inline constexpr GUID MEDIASUBTYPE_Line21_GOPPacket = MakeGuid("C37930E1-F6EB-4CD6-98D2-983542F978A2");

// Format types.
inline constexpr GUID FORMAT_None = MakeGuid("D1DA090F-54F3-48AE-8AB8-CA48452CBA87");
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("D202C4CA-802C-4B80-8311-AAF2F96D15AF");
inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("1CDD2FA9-2982-4682-9BD5-7845F42C12A7");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("168D7C2A-5EEC-44BD-AC61-35728BEFA018");
inline constexpr GUID FORMAT_MPEGStreams = MakeGuid("A8DC5E88-C929-47A4-97BF-7FE0DC416640");

// Pin categories of capture filters.
inline constexpr GUID PIN_CATEGORY_CAPTURE = MakeGuid("45FACC3E-7071-4B2A-B3D6-8D9801586A3A");
inline constexpr GUID PIN_CATEGORY_PREVIEW = MakeGuid("568C9C52-2793-4BE4-A346-5467B57D4B2D");

// True when `pattern` matches `type`: a zero major type or subtype in the pattern matches anything.
bool MatchesPattern(const MediaType& pattern, const MediaType& type);

// A complete uncompressed video type (video-info, bitmap header, sizes) and a PCM audio type.
// frameTime is the frame period in 100 ns (333667 for 29.97 Hz); height keeps its sign.
MediaType MakeVideoType(const GUID& subtype, int32_t width, int32_t height, REFERENCE_TIME frameTime = 0);
MediaType MakePcmType(uint32_t rate, uint16_t channels, uint16_t bits);

// Bits per pixel and bytes of one picture of an uncompressed video subtype (0 when unknown).
uint16_t BitsPerPixel(const GUID& subtype);
uint32_t ImageSize(const GUID& subtype, int32_t width, int32_t height);

}  // namespace media
