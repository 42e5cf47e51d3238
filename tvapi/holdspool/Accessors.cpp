// The accessors the facade routes to in time-shift mode for the record graph's card. Each begins
// with the mode check and takes no lock of its own (the facade holds csLock).

#include "CTimeShiftRecord.h"
#include "Holdspool.h"
#include "ModeCheck.h"
#include "NoThrow.h"

namespace tvapi {

namespace {

// Common frame of the accessors: the body runs only if the handle's mode matches the record slot,
// and it gets the record object by reference. Otherwise CheckMode's code is returned and the body
// never runs. An exception in either becomes TVAPI_ERR_INVALID_STATE, so none crosses the C
// interface.
template <class Fn>
uint32_t WithRecord(tag_TVAPI_HANDLE* handle, Fn&& body) {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&]() -> uint32_t {
        CTimeShiftRecord* record = nullptr;
        if (uint32_t rc = CheckMode(handle, kTimeShiftRecordSlot, &record); rc != TVAPI_OK) return rc;
        return body(*record);
    });
}

// Replaces whatever failure code the input layer gives with the one this accessor reports; success
// passes through unchanged.
uint32_t orCode(uint32_t rc, uint32_t failure) {
    return rc == TVAPI_OK ? TVAPI_OK : failure;
}

// The audio capture pin that carries the input's sound.
const char* audioPinOf(const tag_TVAPI_HANDLE& handle, _INPUT_SOURCE input) {
    // Composite and S-Video share the line-in pin; any other input gets the tuner's pin.
    return input == INPUT_SOURCE_COMPOSITE || input == INPUT_SOURCE_SVIDEO
               ? handle.szNames[SLOT_AUDIOCAPTURE_LINEIN]
               : handle.szNames[SLOT_AUDIOCAPTURE_IN];
}

// The carrier the handle's table holds for the channel on a tuner input; 0 = tune by number.
uint32_t tableCarrier(const tag_TVAPI_HANDLE& handle, _INPUT_SOURCE input, int32_t channel) {
    // Channels count from 1 and the tables from 0: antenna channel 5 reads anRFFrequency[4]. A
    // channel outside its table, or an input that is neither antenna nor cable, leaves 0.
    int32_t kHz = 0;
    if (input == INPUT_SOURCE_ANTENNA && channel >= 1 && channel <= RF_CHANNEL_COUNT)
        kHz = handle.anRFFrequency[channel - 1];
    else if (input == INPUT_SOURCE_CABLE && channel >= 1 && channel <= CABLE_CHANNEL_COUNT)
        kHz = handle.anCableFrequency[channel - 1];
    // An empty or negative entry also gives 0, so the cast never turns a negative value into a
    // huge frequency.
    return kHz > 0 ? static_cast<uint32_t>(kHz) : 0;
}

}  // namespace

extern "C" {

uint32_t GetInputMode_T(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) { return r.m_TVInput.GetInputMode(input); });
}

// The card switches first and the handle records the input only if that worked, so nInputMode does
// not name an input the card refused.
uint32_t SetInputMode_T(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) -> uint32_t {
        if (uint32_t rc = r.m_TVInput.SetInputMode(input); rc != TVAPI_OK) return rc;
        handle->nInputMode = input;
        // The sound has to follow the picture to the new input's capture pin. The range test
        // relies on the order of the enum's values from antenna to cable. The pin's result is not
        // passed on: the input switch alone decides the return code.
        if (input >= INPUT_SOURCE_ANTENNA && input <= INPUT_SOURCE_CABLE)
            r.m_TVInput.EnableAudioCapturePin(audioPinOf(*handle, input), 1);
        return TVAPI_OK;
    });
}

uint32_t GetChannel_T(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) { return r.m_TVInput.GetChannel(channel); });
}

// The input is asked of the card, because the same channel number can stand for different carriers
// on antenna and cable. A carrier from the table wins and is tuned with the handle's intermediate
// frequency; without one, the number goes to SetChannel, which then judges channels outside the
// tables too.
uint32_t SetChannel_T(tag_TVAPI_HANDLE* handle, int32_t channel) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) -> uint32_t {
        _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
        if (uint32_t rc = r.m_TVInput.GetInputMode(&input); rc != TVAPI_OK) return rc;
        if (const uint32_t carrier = tableCarrier(*handle, input, channel); carrier != 0)
            return r.m_TVInput.SetChannelByFrequecy(input, carrier,
                                                    static_cast<uint32_t>(handle->nIMFrequency));
        return r.m_TVInput.SetChannel(channel);
    });
}

uint32_t AutoTuning_T(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                      BOOL useOffset) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) {
        // The offset is the same nIMFrequency that SetChannel_T tunes with; any useOffset other
        // than 1 scans with an offset of 0.
        const uint32_t offset = useOffset == 1 ? static_cast<uint32_t>(handle->nIMFrequency) : 0;
        return r.m_TVInput.AutoTuning(list, count, input, nullptr, offset);
    });
}

uint32_t GetVoiceMode_T(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept {
    return WithRecord(
        handle, [&](CTimeShiftRecord& r) { return orCode(r.m_TVInput.GetVoiceMode(mode), TVAPI_ERR_SET); });
}
// As with the property and mute calls, the input layer's own failure code is not visible to the
// caller.
uint32_t SetVoiceMode_T(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept {
    return WithRecord(
        handle, [&](CTimeShiftRecord& r) { return orCode(r.m_TVInput.SetVoiceMode(mode), TVAPI_ERR_SET); });
}

// Every failure of the input layer is reported as TVAPI_ERR_GET; only the mode check's codes come
// through as they are.
uint32_t GetVideoProperty_T(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) {
        return orCode(r.m_TVInput.GetVideoProperty(id, value), TVAPI_ERR_GET);
    });
}
uint32_t GetVideoPropertyRange_T(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                                 tag_VIDEO_PROP_RANGE* range) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) {
        return orCode(r.m_TVInput.GetVideoPropertyRange(id, range), TVAPI_ERR_GET);
    });
}
uint32_t SetVideoProperty_T(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) {
        return orCode(r.m_TVInput.SetVideoProperty(id, value), TVAPI_ERR_SET);
    });
}

uint32_t Mute_T(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept {
    return WithRecord(handle,
                      [&](CTimeShiftRecord& r) { return orCode(r.m_TVInput.Mute(mute), TVAPI_ERR_SET); });
}
// Unlike the voice mode calls above, both mask queries return the input layer's code unchanged.
uint32_t GetHWSupportVoiceMode_T(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) { return r.m_TVInput.GetHWSupportVoiceMode(mask); });
}
uint32_t GetAvailableVoiceMode_T(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) { return r.m_TVInput.GetAvailableVoiceMode(mask); });
}

// The mode check comes before the null check, so a null state in the wrong mode gets the mode's
// code. *state is written only on success.
uint32_t GetState_TR(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) -> uint32_t {
        if (!state) return TVAPI_ERR_NULL_POINTER;
        // -1 lies outside the valid states, so a query that reports success without writing a
        // state still ends in TVAPI_ERR_GET.
        int32_t s = -1;
        if (r.GetGraphState(&s) != TVAPI_OK || s < graphkit::GRAPH_STOPPED || s > graphkit::GRAPH_RUNNING)
            return TVAPI_ERR_GET;
        *state = s;
        return TVAPI_OK;
    });
}

// Hands the window, message and lParam to the record graph itself, not to its TV input, and
// returns the graph's code unchanged.
uint32_t SetNotification_TR(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept {
    return WithRecord(handle, [&](CTimeShiftRecord& r) { return r.GetNotifyEvent(window, message, lParam); });
}

}  // extern "C"

}  // namespace tvapi
