/*
 * Plain data that crosses the mixer interface: constants, and records that the caller allocates
 * and the mixer calls read or fill. A caller goes from MIXERCAPS to a MIXERLINE, from its line id
 * to MIXERLINECONTROLS, and from a control's id to MIXERCONTROLDETAILS, whose buffer holds the
 * values. The request flags choose which field or union member is the input. Numbers and field
 * order follow the Windows interface, so they must not be changed.
 */
#pragma once
// The sound card mixer as the Windows multimedia mixer interface shapes it: devices in order,
// each with destination lines (speakers, wave-in) that have source lines, and on each line its
// controls; a control's details hold one 32-bit value per channel (one for a uniform control) and
// per item (a multiple control's items). Field sizes are those of 64-bit Windows.

#include <cstdint>

#include "messages/WindowTypes.h"

namespace devices {

// An open mixer; never dereferenced by callers.
struct HMIXER__;
using HMIXER = HMIXER__*;
using MMRESULT = uint32_t;

// Zero is the one success value. General codes stay low and mixer codes start at 1024, so the two
// sets cannot collide in one MMRESULT.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
inline constexpr MMRESULT MIXERR_INVALVALUE = 1026;

// Array sizes in bytes with the ending zero included, so the longest names are 31, 15 and 63
// bytes.
inline constexpr int MAXPNAMELEN = 32;
inline constexpr int MIXER_SHORT_NAME_CHARS = 16;
inline constexpr int MIXER_LONG_NAME_CHARS = 64;

// Within each group these are alternatives, not bits to combine. The zero ones cannot be found
// with a bit test; compare the selector's value instead.
inline constexpr uint32_t MIXER_GETLINEINFOF_DESTINATION = 0x0;
inline constexpr uint32_t MIXER_GETLINEINFOF_SOURCE = 0x1;
inline constexpr uint32_t MIXER_GETLINEINFOF_LINEID = 0x2;
inline constexpr uint32_t MIXER_GETLINECONTROLSF_ALL = 0x0;
inline constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYID = 0x1;
inline constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x2;
inline constexpr uint32_t MIXER_GETCONTROLDETAILSF_VALUE = 0x0;
inline constexpr uint32_t MIXER_SETCONTROLDETAILSF_VALUE = 0x0;

inline constexpr uint32_t MIXERLINE_LINEF_ACTIVE = 0x00000001;
inline constexpr uint32_t MIXERLINE_LINEF_SOURCE = 0x80000000;

inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

inline constexpr uint32_t MIXERLINE_TARGETTYPE_UNDEFINED = 0;
inline constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEOUT = 1;
inline constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;

inline constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
// Two independent bits, so a control may carry both. On a stereo line, a multiple control of 3
// items has 6 values, or 3 when it is also uniform.
inline constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x00000001;
inline constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x00000002;

struct MIXERCAPS {
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vDriverVersion;
    char szPname[MAXPNAMELEN];
    uint32_t fdwSupport;
    uint32_t cDestinations;
};

struct MIXERLINE {
    uint32_t cbStruct;
    uint32_t dwDestination;
    uint32_t dwSource;
    uint32_t dwLineID;
    uint32_t fdwLine;
    uint64_t dwUser;
    uint32_t dwComponentType;
    uint32_t cChannels;
    uint32_t cConnections;
    uint32_t cControls;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    struct {
        uint32_t dwType;
        uint32_t dwDeviceID;
        uint16_t wMid;
        uint16_t wPid;
        uint32_t vDriverVersion;
        char szPname[MAXPNAMELEN];
    } Target;
};

struct MIXERCONTROL {
    uint32_t cbStruct;
    uint32_t dwControlID;
    uint32_t dwControlType;
    uint32_t fdwControl;
    uint32_t cMultipleItems;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    // The signed and unsigned bounds share the same bytes, and the control's type decides which
    // pair to read. The reserved array fixes the union at 24 bytes whichever is used.
    union {
        struct {
            int32_t lMinimum;
            int32_t lMaximum;
        };
        struct {
            uint32_t dwMinimum;
            uint32_t dwMaximum;
        };
        uint32_t dwReserved[6];
    } Bounds;
    union {
        uint32_t cSteps;
        uint32_t cbCustomData;
        uint32_t dwReserved[6];
    } Metrics;
};

struct MIXERLINECONTROLS {
    uint32_t cbStruct;
    uint32_t dwLineID;
    // One slot for two kinds of search key: the request flag tells whether it is read as an id or
    // as a type.
    union {
        uint32_t dwControlID;
        uint32_t dwControlType;
    };
    uint32_t cControls;
    // The size of one MIXERCONTROL, the step between elements of the caller's array at pamxctrl;
    // cControls counts those elements.
    uint32_t cbmxctrl;
    MIXERCONTROL* pamxctrl;
};

struct MIXERCONTROLDETAILS {
    uint32_t cbStruct;
    uint32_t dwControlID;
    uint32_t cChannels;
    union {
        platform::HWND hwndOwner;
        uint32_t cMultipleItems;
    };
    // The size of one detail record, not of the whole buffer. Two channels of a control without
    // multiple items need two 4-byte records at paDetails, 8 bytes in all.
    uint32_t cbDetails;
    void* paDetails;
};

// The detail records of a value: each one 32-bit value.
struct MIXERCONTROLDETAILS_UNSIGNED {
    uint32_t dwValue;
};
struct MIXERCONTROLDETAILS_BOOLEAN {
    int32_t fValue;
};

}  // namespace devices
