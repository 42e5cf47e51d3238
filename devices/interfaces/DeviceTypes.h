#pragma once
// Values the card's device interfaces take and report, with the numbers DirectShow gives them.

#include <cstdint>

#include "HResult.h"

namespace devices {

using media::BOOL;
using media::HRESULT;

// A property or mode the device does not have.
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = media::MakeHResult(0x80070490);

// Tuner input type of a connection.
enum TunerInputType : int32_t { TunerInputCable = 0, TunerInputAntenna = 1 };

inline constexpr int32_t AMTUNER_SUBCHAN_NO_TUNE = -2;
inline constexpr int32_t AMTUNER_SUBCHAN_DEFAULT = -1;

// TV audio modes: one of mono/stereo, optionally with one language.
inline constexpr int32_t AMTVAUDIO_MODE_MONO = 0x0001;
inline constexpr int32_t AMTVAUDIO_MODE_STEREO = 0x0002;
inline constexpr int32_t AMTVAUDIO_MODE_LANG_A = 0x0010;
inline constexpr int32_t AMTVAUDIO_MODE_LANG_B = 0x0020;
inline constexpr int32_t AMTVAUDIO_MODE_LANG_C = 0x0040;

// Physical types of crossbar pins.
enum PhysicalConnectorType : int32_t {
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_VideoDecoder = 12,
    PhysConn_Audio_Tuner = 0x1000,
    PhysConn_Audio_Line = 0x1001,
    PhysConn_Audio_AudioDecoder = 0x1009,
};

// Analog video standards (bits of the available-formats mask).
inline constexpr int32_t AnalogVideo_None = 0;
inline constexpr int32_t AnalogVideo_NTSC_M = 0x0001;
inline constexpr int32_t AnalogVideo_NTSC_M_J = 0x0002;

// Picture properties of the video processing amplifier and their flags.
enum VideoProcAmpProperty : int32_t {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
    VideoProcAmp_Gain = 9,
};
inline constexpr int32_t kVideoProcAmpProperties = 10;
inline constexpr int32_t VideoProcAmp_Flags_Auto = 0x0001;
inline constexpr int32_t VideoProcAmp_Flags_Manual = 0x0002;

// The country whose channel tables the tuners hold.
inline constexpr int32_t kCountryJapan = 81;

}  // namespace devices
