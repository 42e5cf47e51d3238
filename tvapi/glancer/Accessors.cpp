// The surf's accessors, reached through the facade (which holds csLock): each begins with the mode
// check and takes no lock of its own.

#include "CPreview.h"
#include "CTVSurf.h"
#include "Glancer.h"
#include "ModeCheck.h"
#include "NoThrow.h"
#include "TvapiResults.h"

namespace tvapi {

namespace {

// Shared frame of the surf accessors: it checks the mode, obtains the surf object and passes it to
// the body by reference, so a body needs no null check. The body's code is returned as it is. The
// reference must not outlive the call, since csLock is held by the caller and only until the
// export returns.
template <class Fn>
uint32_t WithSurf(tag_TVAPI_HANDLE* handle, Fn&& body) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&]() -> uint32_t {
        CTVSurf* surf = nullptr;
        // Leaving here on any failure matters, because surf may still be null and the next line
        // dereferences it.
        if (uint32_t rc = CheckMode(handle, kSurfSlot, &surf); rc != TVAPI_OK) return rc;
        return body(*surf);
    });
}

// Folds whatever failure code the device gave into the single one the accessor promises; TVAPI_OK
// passes through.
uint32_t OrCode(uint32_t rc, uint32_t failure) {
    return rc == TVAPI_OK ? TVAPI_OK : failure;
}

// The carrier of the handle's table for a tuner input's channel, 0 for none.
int32_t TableCarrier(const tag_TVAPI_HANDLE& handle, _INPUT_SOURCE input, int32_t channel) {
    // Channels count from 1 and the tables from 0: channel 1 reads entry 0, channel
    // RF_CHANNEL_COUNT the last entry. Channel 0 or one past the end fails the test and ends at
    // the final return.
    if (input == INPUT_SOURCE_ANTENNA && channel >= 1 && channel <= RF_CHANNEL_COUNT)
        return handle.anRFFrequency[channel - 1];
    if (input == INPUT_SOURCE_CABLE && channel >= 1 && channel <= CABLE_CHANNEL_COUNT)
        return handle.anCableFrequency[channel - 1];
    // Other inputs and channels out of range give the same 0 as an empty table entry, so the
    // caller treats them alike and tunes by number.
    return 0;
}

}  // namespace

extern "C" {

uint32_t GetInputMode_S(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept {
    // The device's code: a failed read is not a success with the output unwritten.
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_input.GetInputMode(input); });
}

// Switches first, then silences the card and redraws the label for the new input. Once the switch
// itself has worked the call succeeds; the results of the mute and of the label are not passed on.
uint32_t SetInputMode_S(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) -> uint32_t {
        // A failed switch is reported: the mosaic would show the wrong input as this one.
        if (uint32_t rc = s.m_input.SetInputMode(input); rc != TVAPI_OK) return rc;
        // The switch routes the input's sound again; the surf keeps the card silent.
        s.m_input.Mute(1);
        uint32_t label = 0;
        // The label keeps the channel number already on show. The null test comes first so that a
        // preview without the telop filter is never called, and either failure falls back to the
        // handle's display channel.
        if (!s.m_preview.pTelopInPlace || media::FAILED(s.m_preview.pTelopInPlace->GetTelopChannel(&label)))
            label = static_cast<uint32_t>(handle->nDispChannel);
        s.m_preview.SetTelop(input, static_cast<int32_t>(label));
        return TVAPI_OK;
    });
}

uint32_t GetChannel_S(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_input.GetChannel(channel); });
}

// Tunes by the handle's carrier table when it has an entry, otherwise by the device's own channel
// number, and relabels the picture afterwards.
uint32_t SetChannel_S(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) -> uint32_t {
        _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
        // The input is asked of the device because it decides which table applies; without it the
        // channel number means nothing, so a failed read ends the call before any tuning.
        if (uint32_t rc = s.m_input.GetInputMode(&input); rc != TVAPI_OK) return rc;
        const int32_t carrier = TableCarrier(*handle, input, channel);
        // With antenna channel 5 and anRFFrequency[4] at 0, the device gets SetChannel(5); with a
        // nonzero entry it gets that frequency together with the handle's nIMFrequency.
        const uint32_t rc = carrier != 0
                                ? s.m_input.SetChannelByFrequecy(input, static_cast<uint32_t>(carrier),
                                                                 static_cast<uint32_t>(handle->nIMFrequency))
                                : s.m_input.SetChannel(channel);
        // Returning before the label is touched keeps the old number on screen when tuning failed.
        if (rc != TVAPI_OK) return rc;
        // Here the label's result is the result of the call, unlike in SetInputMode_S.
        return s.m_preview.SetTelop(input, dispChannel);
    });
}

// Device failures of the property reads come back as TVAPI_ERR_GET and those of the write as
// TVAPI_ERR_SET; a failed mode check keeps its own code.
uint32_t GetVideoProperty_S(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept {
    return WithSurf(handle,
                    [&](CTVSurf& s) { return OrCode(s.m_input.GetVideoProperty(id, value), TVAPI_ERR_GET); });
}

uint32_t GetVideoPropertyRange_S(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                                 tag_VIDEO_PROP_RANGE* range) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) {
        return OrCode(s.m_input.GetVideoPropertyRange(id, range), TVAPI_ERR_GET);
    });
}

uint32_t SetVideoProperty_S(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept {
    return WithSurf(handle,
                    [&](CTVSurf& s) { return OrCode(s.m_input.SetVideoProperty(id, value), TVAPI_ERR_SET); });
}

// Passes the wish straight to the input device, the same mute that SetInputMode_S sets again after
// each switch.
uint32_t Mute_S(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return OrCode(s.m_input.Mute(mute), TVAPI_ERR_SET); });
}

uint32_t GetState_S(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) -> uint32_t {
        // Starting at -1, below GRAPH_STOPPED, makes a graph that reports success without writing
        // a state count as a failed read.
        int32_t now = -1;
        // A null output pointer also gives TVAPI_ERR_GET, and the caller's variable is written
        // only after every test has passed.
        if (s.GetGraphState(&now) != TVAPI_OK || now < graphkit::GRAPH_STOPPED ||
            now > graphkit::GRAPH_RUNNING || state == nullptr)
            return TVAPI_ERR_GET;
        *state = now;
        return TVAPI_OK;
    });
}

// Registration goes through GetNotifyEvent, which receives the window, message and lParam; message
// is not examined here, as the player or recorder choice belongs to time-shift.
uint32_t SetNotification_S(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.GetNotifyEvent(window, message, lParam); });
}

uint32_t SetChannelVisible_S(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.EnableTelop(visible); });
}

uint32_t DisplayTitle_S(tag_TVAPI_HANDLE* handle, const char* title) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.DisplayTitle(title); });
}

uint32_t GetTitleFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.GetTitleFontSize(size); });
}

uint32_t SetTitleFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.SetTitleFontSize(size); });
}

uint32_t GetTitleBGColor_S(tag_TVAPI_HANDLE* handle, COLORREF* colour) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.GetTitleBGColor(colour); });
}

uint32_t SetTitleBGColor_S(tag_TVAPI_HANDLE* handle, const COLORREF* colour) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.SetTitleBGColor(colour); });
}

uint32_t GetTelopFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.GetTelopFontSize(size); });
}

uint32_t SetTelopFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept {
    return WithSurf(handle, [&](CTVSurf& s) { return s.m_preview.SetTelopFontSize(size); });
}

// The position is read through a static function of CPreview, so the surf object goes unused;
// WithSurf still refuses the call outside surf mode.
uint32_t GetVideoWindowPos_S(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height) noexcept {
    return WithSurf(
        handle, [&](CTVSurf&) { return tunerack::CPreview::GetSavedWindowPosition(x, y, width, height); });
}

// Writes the same saved position that GetVideoWindowPos_S reads, again without touching the surf
// object.
uint32_t SetVideoWindowPos_S(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                             int32_t height) noexcept {
    return WithSurf(
        handle, [&](CTVSurf&) { return tunerack::CPreview::SetSavedWindowPosition(x, y, width, height); });
}

// The result is the mode check's alone, and neither list nor count is written. The routing table
// has no surf cell for the scan.
uint32_t AutoTuning_S(tag_TVAPI_HANDLE* handle, uint32_t*, uint32_t*, _INPUT_SOURCE, BOOL) noexcept {
    return CheckMode(handle, kSurfSlot);
}

// Leaves the output unwritten; the facade's surf volume goes to MixerVolume_S and SetMixerVolume_S
// instead of this accessor and the next.
uint32_t GetAudioVolume_S(tag_TVAPI_HANDLE* handle, int32_t*) noexcept {
    return CheckMode(handle, kSurfSlot);
}

uint32_t SetAudioVolume_S(tag_TVAPI_HANDLE* handle, int32_t) noexcept {
    return CheckMode(handle, kSurfSlot);
}

uint32_t GetAudioBalance_S(tag_TVAPI_HANDLE* handle, int32_t*) noexcept {
    return CheckMode(handle, kSurfSlot);
}

uint32_t SetAudioBalance_S(tag_TVAPI_HANDLE* handle, int32_t) noexcept {
    return CheckMode(handle, kSurfSlot);
}

uint32_t GetVoiceMode_S(tag_TVAPI_HANDLE* handle, _VOICE_MODE*) noexcept {
    return CheckMode(handle, kSurfSlot);
}

uint32_t SetVoiceMode_S(tag_TVAPI_HANDLE* handle, _VOICE_MODE) noexcept {
    return CheckMode(handle, kSurfSlot);
}

}  // extern "C"

}  // namespace tvapi
