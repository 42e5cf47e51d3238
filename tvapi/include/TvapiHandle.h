#pragma once
// The TV API handle: the one state record that every library of the layer works on. The facade
// creates and frees it; the mode libraries hang their graph object on it while they own the card.

#include <cstdint>
#include <mutex>

#include "MixerParam.h"
#include "TvapiEnums.h"

namespace tvapi {

class CTVCapture;
class CTVSurf;
class CTimeShiftRecord;
class CTimeShiftPlay;
class CFilePlay;

// Device and pin names read from the layer's registry key, one slot per value, in this order.
enum NameSlot : int32_t {
    SLOT_TVTUNER = 0,
    SLOT_TVAUDIO,
    SLOT_CROSSBAR,
    SLOT_VIDEOCAPTURE,
    SLOT_AUDIOCAPTURE,
    SLOT_CROSSBAR_VIDEOIN,
    SLOT_CROSSBAR_AUDIOIN,
    SLOT_CROSSBAR_VIDEOOUT,
    SLOT_CROSSBAR_AUDIOOUT,
    SLOT_AUDIOCAPTURE_IN,
    SLOT_AUDIOCAPTURE_LINEIN,
    SLOT_MPEG2ENC_VIDEOIN,
    SLOT_MPEG2ENC_AUDIOIN,
    SLOT_VCAP_CAPTUREPIN,
    SLOT_VCAP_PREVIEWPIN,
    NAME_SLOT_COUNT,
};

// A slot holds a NUL-terminated name of at most 29 characters.
inline constexpr int NAME_SLOT_SIZE = 30;

// The registry value that fills each slot.
inline constexpr const char* kNameSlotValues[NAME_SLOT_COUNT] = {
    "TVTuner",
    "TVAudio",
    "CrossBar",
    "VideoCapture",
    "AudioCapture",
    "CrossBar VideoIn",
    "CrossBar AudioIn",
    "CrossBar VideoOut",
    "CrossBar AudioOut",
    "AudioCapture In",
    "AudioCapture LineIn",
    "MPEG2Enc VideoIn",
    "MPEG2Enc AudioIn",
    "VCap CapturePin",
    "VCap PreviewPin",
};
static_assert(kNameSlotValues[NAME_SLOT_COUNT - 1] != nullptr);

inline constexpr int RF_CHANNEL_COUNT = 62;             // antenna channels 1..62
inline constexpr int CABLE_CHANNEL_COUNT = 63;          // cable channels 1..63 (13..63 are C13..C63)
inline constexpr int32_t DEFAULT_IM_FREQUENCY = 58750;  // kHz

// Fields in the layer's order. Only the mode libraries' lifecycle exports write nMode and the
// object fields, each while holding csLock.
struct tag_TVAPI_HANDLE {
    CTVCapture* pCapture = nullptr;
    CTVSurf* pSurf = nullptr;
    CTimeShiftRecord* pTimeShiftRecord = nullptr;
    CTimeShiftPlay* pTimeShiftPlay = nullptr;  // attached beside the record object in time-shift mode
    CFilePlay* pFilePlay = nullptr;
    _TVAPI_MODE nMode = TVAPI_MODE_IDLE;
    uint32_t bRunning = 0;  // the surf or time-shift record graph runs
    char szNames[NAME_SLOT_COUNT][NAME_SLOT_SIZE] = {};
    tag_MixerPARAM mixerLine1 = {};  // the tuner's sound on the sound card
    tag_MixerPARAM mixerLine2 = {};  // the external video inputs' sound
    int32_t nDispChannel = 4;
    int32_t nChannel = 4;
    _INPUT_SOURCE nInputMode = INPUT_SOURCE_ANTENNA;
    int32_t anRFFrequency[RF_CHANNEL_COUNT] = {};        // kHz, element n-1 for channel n; 0 = by number
    int32_t anCableFrequency[CABLE_CHANNEL_COUNT] = {};  // kHz; 0 = by number
    int32_t nIMFrequency = DEFAULT_IM_FREQUENCY;         // kHz added to every carrier written
    // Re-entrant and held across long waits; every inner lock of the layer is taken after it.
    std::recursive_mutex csLock;
};

}  // namespace tvapi
