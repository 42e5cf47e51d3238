#pragma once
// The property page's dialog as data for the user-interface layer: dialog and string ids, title,
// every control with its id, kind and text, the static labels, and the lists' entries.

#include <array>
#include <cstdint>

namespace ferrolite {

constexpr int IDD_ENCODER_PAGE = 101;
constexpr int IDS_ENCODER_PAGE_TITLE = 1;
constexpr const char* kEncoderPageTitle = "Configuration";

constexpr int IDC_STATIC = -1;
constexpr int IDC_VIDEO_KBPS = 1003;  // edit, buddy of the up-down control
constexpr int IDC_VIDEO_SPIN = 1002;
constexpr int IDC_AUDIO_KBPS = 1032;
constexpr int IDC_DCT_4X4 = 1008;
constexpr int IDC_DCT_8X8 = 1009;
constexpr int IDC_FDCT_MODE = 1044;
constexpr int IDC_MAX_FRAME_RATE = 1023;
constexpr int IDC_MIN_FRAME_RATE = 1024;
constexpr int IDC_START_FRAME_RATE = 1025;
constexpr int IDC_CALC_TIMESTAMP = 1034;
constexpr int IDC_ORIGINAL_FRAME = 1035;
constexpr int IDC_SYNC_AUDIO = 1036;
constexpr int IDC_SYNC_ORIGINAL = 1037;
constexpr int IDC_MPEG1 = 1038;
constexpr int IDC_MPEG2 = 1039;
constexpr int IDC_QUALITY_HIGH = 1040;
constexpr int IDC_QUALITY_LOW = 1041;
constexpr int IDC_LINE_NORMAL = 1042;
constexpr int IDC_LINE_DOUBLE = 1043;
constexpr int IDC_DEFAULT = 1033;

enum class PageControlKind { Edit, UpDown, DropDownList, RadioButton, CheckBox, PushButton, Label };

struct PageControl {
    int id;
    PageControlKind kind;
    const char* text;  // empty where the page fills the control
};

inline constexpr std::array<PageControl, 32> kEncoderPageControls{{
    {IDC_STATIC, PageControlKind::Label, "Bitrate(&B)：Video"},
    {IDC_VIDEO_KBPS, PageControlKind::Edit, ""},
    {IDC_VIDEO_SPIN, PageControlKind::UpDown, "Spin1"},
    {IDC_STATIC, PageControlKind::Label, "Kbps"},
    {IDC_STATIC, PageControlKind::Label, "Kbps Audio:"},
    {IDC_AUDIO_KBPS, PageControlKind::DropDownList, ""},
    {IDC_STATIC, PageControlKind::Label, "DCT(&D)："},
    {IDC_DCT_4X4, PageControlKind::RadioButton, "4X4"},
    {IDC_DCT_8X8, PageControlKind::RadioButton, "8X8"},
    {IDC_FDCT_MODE, PageControlKind::CheckBox, "fDCT Mode"},
    {IDC_STATIC, PageControlKind::Label, "MaxFrameRate"},
    {IDC_MAX_FRAME_RATE, PageControlKind::DropDownList, ""},
    {IDC_STATIC, PageControlKind::Label, "MinFrameRate"},
    {IDC_MIN_FRAME_RATE, PageControlKind::DropDownList, ""},
    {IDC_STATIC, PageControlKind::Label, "StartFrameRate"},
    {IDC_START_FRAME_RATE, PageControlKind::DropDownList, ""},
    {IDC_STATIC, PageControlKind::Label, "Time Sync"},
    {IDC_CALC_TIMESTAMP, PageControlKind::RadioButton, "calc TimeStamp"},
    {IDC_ORIGINAL_FRAME, PageControlKind::RadioButton, "Original Frame"},
    {IDC_STATIC, PageControlKind::Label, "Audio Sync"},
    {IDC_SYNC_AUDIO, PageControlKind::RadioButton, "Sync Audio"},
    {IDC_SYNC_ORIGINAL, PageControlKind::RadioButton, "Original"},
    {IDC_STATIC, PageControlKind::Label, "MPEG Type"},
    {IDC_MPEG1, PageControlKind::RadioButton, "MPEG-1"},
    {IDC_MPEG2, PageControlKind::RadioButton, "MPEG-2"},
    {IDC_STATIC, PageControlKind::Label, "Quality"},
    {IDC_QUALITY_HIGH, PageControlKind::RadioButton, "HIGH"},
    {IDC_QUALITY_LOW, PageControlKind::RadioButton, "LOW"},
    {IDC_STATIC, PageControlKind::Label, "Line"},
    {IDC_LINE_NORMAL, PageControlKind::RadioButton, "Normal"},
    {IDC_LINE_DOUBLE, PageControlKind::RadioButton, "Double"},
    {IDC_DEFAULT, PageControlKind::PushButton, "Default"},
}};

// Each pair is one group: checking one unchecks the other.
struct RadioPair {
    int first, second;
};
inline constexpr std::array<RadioPair, 6> kEncoderPageRadioPairs{{
    {IDC_DCT_4X4, IDC_DCT_8X8},
    {IDC_CALC_TIMESTAMP, IDC_ORIGINAL_FRAME},
    {IDC_SYNC_AUDIO, IDC_SYNC_ORIGINAL},
    {IDC_MPEG1, IDC_MPEG2},
    {IDC_QUALITY_HIGH, IDC_QUALITY_LOW},
    {IDC_LINE_NORMAL, IDC_LINE_DOUBLE},
}};

// The up-down control's range, kbps. The encoder library refuses video below 600 kbit/s, so the
// page offers nothing lower.
constexpr int32_t kVideoKbpsMin = 600;
constexpr int32_t kVideoKbpsMax = 10000;

// List entries; a frame-rate list's index is the frame-rate index.
using ListTexts = std::array<const char*, 10>;
inline constexpr ListTexts kFrameRateTexts{"30", "15", "10", "7", "6", "5", "4", "3", "2", "1"};
inline constexpr ListTexts kMonoAudioTexts{"32", "48", "56", "64", "80", "96", "112", "128", "160", "192"};
inline constexpr ListTexts kStereoAudioTexts{"64",  "96",  "112", "128", "160",
                                             "192", "224", "256", "320", "384"};
// The audio entry "Default" selects: 224 kbps stereo, 112 kbps mono.
constexpr int kDefaultAudioEntry = 6;

}  // namespace ferrolite
