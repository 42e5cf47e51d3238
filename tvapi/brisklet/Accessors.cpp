// The accessors the facade routes to in capture mode. Each begins with the mode check and takes no
// lock of its own (the facade holds csLock); "preview only" marks those that refuse the
// record-only object, which has no window and no label.

#include "Brisklet.h"
#include "CTVCapture.h"
#include "ModeCheck.h"
#include "NoThrow.h"

namespace tvapi {

namespace {

// The way into capture mode for the accessors below: body gets the capture object after the mode
// check has passed, and its code becomes the result. The accessors are noexcept, so an exception
// leaving one would end the process; check and body therefore both run inside NoThrow.
template <class Fn>
uint32_t WithCapture(tag_TVAPI_HANDLE* handle, Fn&& body) {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&]() -> uint32_t {
        CTVCapture* capture = nullptr;
        // A refusal is returned unchanged and body does not run, so capture is dereferenced only
        // after TVAPI_OK.
        if (uint32_t rc = CheckMode(handle, kCaptureSlot, &capture); rc != TVAPI_OK) return rc;
        return body(*capture);
    });
}

// Adds the record-only refusal after the mode check, so a handle in the wrong mode still gets
// CheckMode's own code. The body sees the preview alone.
template <class Fn>
uint32_t WithPreviewOnly(tag_TVAPI_HANDLE* handle, Fn&& body) {
    return WithCapture(handle, [&](CTVCapture& capture) -> uint32_t {
        if (capture.m_bRecordOnly) return TVAPI_ERR_INVALID_STATE;
        return body(capture.m_Preview);
    });
}

// Folds whatever failure the input reports into the one code the accessor is meant to give;
// TVAPI_OK passes through.
uint32_t orCode(uint32_t rc, uint32_t failure) {
    return rc == TVAPI_OK ? TVAPI_OK : failure;
}

// The audio capture pin that carries the input's sound.
const char* audioPinOf(const tag_TVAPI_HANDLE& handle, _INPUT_SOURCE input) {
    // Composite and S-Video bring their sound in by the line-in pin; other inputs use the audio
    // capture pin. The returned pointer is the handle's own name entry, so it must not outlive the
    // handle.
    return input == INPUT_SOURCE_COMPOSITE || input == INPUT_SOURCE_SVIDEO
               ? handle.szNames[SLOT_AUDIOCAPTURE_LINEIN]
               : handle.szNames[SLOT_AUDIOCAPTURE_IN];
}

// The carrier the handle's table holds for the channel on a tuner input; 0 = tune by number.
uint32_t tableCarrier(const tag_TVAPI_HANDLE& handle, _INPUT_SOURCE input, int32_t channel) {
    // Channels count from 1 and the tables from 0, so channel 1 reads entry 0. A channel outside
    // its band's table, or an input that is not a tuner, leaves 0 here.
    int32_t kHz = 0;
    if (input == INPUT_SOURCE_ANTENNA && channel >= 1 && channel <= RF_CHANNEL_COUNT)
        kHz = handle.anRFFrequency[channel - 1];
    else if (input == INPUT_SOURCE_CABLE && channel >= 1 && channel <= CABLE_CHANNEL_COUNT)
        kHz = handle.anCableFrequency[channel - 1];
    // A zero or negative entry also means no carrier, which sends SetChannel_C to tuning by
    // number.
    return kHz > 0 ? static_cast<uint32_t>(kHz) : 0;
}

}  // namespace

extern "C" {

// Works for both kinds of object: the record-only one has no window, so the saved position is read
// through a static function that needs no preview.
uint32_t GetVideoWindowPos_C(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) {
        return c.m_bRecordOnly ? tunerack::CPreview::GetSavedWindowPosition(x, y, width, height)
                               : c.m_Preview.GetWindowPosition(x, y, width, height);
    });
}

// The counterpart of GetVideoWindowPos_C: for the record-only object the position goes to the
// saved values, where that function reads it back.
uint32_t SetVideoWindowPos_C(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                             int32_t height) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) {
        return c.m_bRecordOnly ? tunerack::CPreview::SetSavedWindowPosition(x, y, width, height)
                               : c.m_Preview.SetWindowPosition(x, y, width, height);
    });
}

uint32_t IsVisible_C(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.IsVisible(visible); });
}
uint32_t SetVisible_C(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.SetVisible(visible); });
}
uint32_t GetOwnerWindow_C(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.GetOwnerWindow(owner); });
}
uint32_t SetOwnerWindow_C(tag_TVAPI_HANDLE* handle, HWND owner) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.SetOwnerWindow(owner); });
}

uint32_t GetInputMode_C(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_TVInput.GetInputMode(input); });
}

// Switches the input first, and a failure there leaves label and sound pin untouched. Then come
// the label and the audio pin that belongs to the new input.
uint32_t SetInputMode_C(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) -> uint32_t {
        if (uint32_t rc = c.m_TVInput.SetInputMode(input); rc != TVAPI_OK) return rc;
        // Held back instead of returned at once, so a label that fails does not keep the sound
        // from following the input.
        uint32_t label = TVAPI_OK;
        if (!c.m_bRecordOnly) label = c.m_Preview.SetTelop(input, handle->nDispChannel);
        // Reaches the sound card only while a recording has its audio capture device in the graph.
        if (input >= INPUT_SOURCE_ANTENNA && input <= INPUT_SOURCE_CABLE)
            c.m_TVInput.EnableAudioCapturePin(audioPinOf(*handle, input), 1);
        // The label's result is the one reported; the result of switching the audio pin is not
        // looked at.
        return label;
    });
}

uint32_t GetChannel_C(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_TVInput.GetChannel(channel); });
}

// channel is what gets tuned, while dispChannel only goes to the label. This function does not
// store dispChannel in the handle, although SetInputMode_C takes its label number from there.
uint32_t SetChannel_C(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) -> uint32_t {
        _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
        // The current input picks the frequency table, so the input has to be set before the
        // channel.
        if (uint32_t rc = c.m_TVInput.GetInputMode(&input); rc != TVAPI_OK) return rc;
        // A carrier in the handle's table takes precedence over the channel number. The handle's
        // nIMFrequency is applied on this path alone; tuning by number does not pass it.
        if (const uint32_t carrier = tableCarrier(*handle, input, channel); carrier != 0) {
            const uint32_t offset = static_cast<uint32_t>(handle->nIMFrequency);
            if (uint32_t rc = c.m_TVInput.SetChannelByFrequecy(input, carrier, offset); rc != TVAPI_OK)
                return rc;
        } else if (uint32_t rc = c.m_TVInput.SetChannel(channel); rc != TVAPI_OK) {
            return rc;
        }
        // The record-only object has no label: the tune's own result stands.
        if (c.m_bRecordOnly) return TVAPI_OK;
        // The tuner has already moved by now: a failure returned here concerns the label and does
        // not undo the tune.
        return c.m_Preview.SetTelop(input, dispChannel);
    });
}

uint32_t AutoTuning_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                      int32_t useOffset) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) {
        // Only the value 1 turns the offset on; 0, and also 2 or -1, scan with an offset of 0.
        const uint32_t offset = useOffset == 1 ? static_cast<uint32_t>(handle->nIMFrequency) : 0;
        return c.m_TVInput.AutoTuning(list, count, input, nullptr, offset);
    });
}

// Volume and balance are not offered in capture mode. The mode check still comes first, so a
// handle in another mode gets CheckMode's code instead of TVAPI_ERR_UNAVAILABLE. The getters leave
// the caller's variable unwritten.
uint32_t GetAudioVolume_C(tag_TVAPI_HANDLE* handle, int32_t*) noexcept {
    return WithCapture(handle, [](CTVCapture&) { return TVAPI_ERR_UNAVAILABLE; });
}
uint32_t SetAudioVolume_C(tag_TVAPI_HANDLE* handle, int32_t) noexcept {
    return WithCapture(handle, [](CTVCapture&) { return TVAPI_ERR_UNAVAILABLE; });
}
uint32_t GetAudioBalance_C(tag_TVAPI_HANDLE* handle, int32_t*) noexcept {
    return WithCapture(handle, [](CTVCapture&) { return TVAPI_ERR_UNAVAILABLE; });
}
uint32_t SetAudioBalance_C(tag_TVAPI_HANDLE* handle, int32_t) noexcept {
    return WithCapture(handle, [](CTVCapture&) { return TVAPI_ERR_UNAVAILABLE; });
}

uint32_t GetVoiceMode_C(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept {
    return WithCapture(handle,
                       [&](CTVCapture& c) { return orCode(c.m_TVInput.GetVoiceMode(mode), TVAPI_ERR_SET); });
}
// The input's own failure code is lost on purpose of orCode: callers see TVAPI_ERR_SET for any
// reason the mode was not taken. Mute_C does the same.
uint32_t SetVoiceMode_C(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept {
    return WithCapture(handle,
                       [&](CTVCapture& c) { return orCode(c.m_TVInput.SetVoiceMode(mode), TVAPI_ERR_SET); });
}
uint32_t Mute_C(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return orCode(c.m_TVInput.Mute(mute), TVAPI_ERR_SET); });
}
// The two mask getters pass the input's code on as it is, without orCode, so here a caller can see
// the specific reason.
uint32_t GetHWSupportVoiceMode_C(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_TVInput.GetHWSupportVoiceMode(mask); });
}
uint32_t GetAvailableVoiceMode_C(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_TVInput.GetAvailableVoiceMode(mask); });
}

// Failures of the video property functions become TVAPI_ERR_GET for a read, the range included,
// and TVAPI_ERR_SET for a write.
uint32_t GetVideoProperty_C(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) {
        return orCode(c.m_TVInput.GetVideoProperty(id, value), TVAPI_ERR_GET);
    });
}
uint32_t SetVideoProperty_C(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) {
        return orCode(c.m_TVInput.SetVideoProperty(id, value), TVAPI_ERR_SET);
    });
}
uint32_t GetVideoPropertyRange_C(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                                 tag_VIDEO_PROP_RANGE* range) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) {
        return orCode(c.m_TVInput.GetVideoPropertyRange(id, range), TVAPI_ERR_GET);
    });
}

uint32_t GetState_C(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) -> uint32_t {
        // Asked after the mode check, so a null pointer with a handle in the wrong mode reports
        // the mode.
        if (!state) return TVAPI_ERR_NULL_POINTER;
        int32_t s = -1;
        // A state outside the range from stopped to running counts as a failed read, and the
        // caller's variable is written only after this test.
        if (c.GetGraphState(&s) != TVAPI_OK || s < graphkit::GRAPH_STOPPED || s > graphkit::GRAPH_RUNNING)
            return TVAPI_ERR_GET;
        *state = s;
        return TVAPI_OK;
    });
}

// Open to the record-only object as well, since notification belongs to the capture object and not
// to the preview.
uint32_t SetNotification_C(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.GetNotifyEvent(window, message, lParam); });
}

// From here to SetTitleBGColor_C the label and title functions go through WithPreviewOnly, so the
// record-only object answers TVAPI_ERR_INVALID_STATE before the preview is touched.
uint32_t SetChannelVisible_C(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.EnableTelop(visible); });
}
uint32_t GetTelopFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.GetTelopFontSize(size); });
}
uint32_t SetTelopFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.SetTelopFontSize(size); });
}
uint32_t DisplayTitle_C(tag_TVAPI_HANDLE* handle, const char* title) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.DisplayTitle(title); });
}
uint32_t GetTitleFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.GetTitleFontSize(size); });
}
uint32_t SetTitleFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.SetTitleFontSize(size); });
}
uint32_t GetTitleBGColor_C(tag_TVAPI_HANDLE* handle, COLORREF* colour) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.GetTitleBGColor(colour); });
}
uint32_t SetTitleBGColor_C(tag_TVAPI_HANDLE* handle, const COLORREF* colour) noexcept {
    return WithPreviewOnly(handle, [&](tunerack::CPreview& p) { return p.SetTitleBGColor(colour); });
}

// The record-only object holds no caption interface, so these give its 21.
uint32_t IsWide_C(tag_TVAPI_HANDLE* handle, BOOL* wide) noexcept {
    // WithCapture is needed here: WithPreviewOnly would answer TVAPI_ERR_INVALID_STATE before the
    // preview could give its own code.
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_Preview.IsWide(wide); });
}
uint32_t SetWide_C(tag_TVAPI_HANDLE* handle, BOOL wide) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_Preview.SetWide(wide); });
}
uint32_t IsD1_C(tag_TVAPI_HANDLE* handle, BOOL* d1) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_Preview.IsD1(d1); });
}
uint32_t SetD1_C(tag_TVAPI_HANDLE* handle, BOOL d1) noexcept {
    return WithCapture(handle, [&](CTVCapture& c) { return c.m_Preview.SetD1(d1); });
}

// Neither bold function looks at the handle or the mode: the answer is the same for any handle,
// null included, and the BOOL is not written.
uint32_t IsBoldTitle_C(tag_TVAPI_HANDLE*, BOOL*) noexcept {
    return TVAPI_ERR_UNAVAILABLE;
}
uint32_t SetBoldTitle_C(tag_TVAPI_HANDLE*, BOOL) noexcept {
    return TVAPI_ERR_UNAVAILABLE;
}

}  // extern "C"

}  // namespace tvapi
