/*
 * Controls the input side of a TV capture card: which signal reaches the decoder, the tuner's
 * channel, the broadcast sound mode and the picture adjustments. InitTVInput takes the tuner, TV
 * audio and crossbar interfaces from filters the owner has set and records the crossbar's pin
 * numbers in pins_, on which input selection and muting then depend. AutoTuning is built from the
 * smaller operations: it saves the current input and channel, tests the carriers one after another
 * and, unless cancelled, puts the saved state back. Its cancel flag is shared under cancelLock_,
 * so another thread can ask it to stop.
 */
#include "CTVInput.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "Cardlink.h"
#include "BuiltInCarriers.h"
#include "IAMAnalogVideoDecoder.h"
#include "NoThrow.h"
#include "TvapiMessages.h"
#include "TvapiResults.h"
#include "clock/Clock.h"
#include "messages/WindowTypes.h"

namespace tvapi {
namespace {

using media::FAILED;
using media::HRESULT;
using media::S_FALSE;
using media::S_OK;
using media::SUCCEEDED;

constexpr uint32_t kTunerAddress = 0xC2;
constexpr uint32_t kBandUhf = 0x8E30;      // 454 MHz and up
constexpr uint32_t kBandLowVhf = 0x8EA0;   // below 160 MHz
constexpr uint32_t kBandHighVhf = 0x8E90;  // between
constexpr int32_t kJapan = 81;

// Signal polls after a direct write: up to four, 50 ms apart, then the one that decides.
constexpr int kSignalPolls = 4;
constexpr uint32_t kSignalPollMs = 50;

// Pin names are compared over at most these many bytes, as the name buffers held them.
constexpr size_t kAudioPinNameBytes = 260;
constexpr size_t kVideoPinNameBytes = 80;
constexpr const char* kCapturePinPrefix = "キャプチャ";
constexpr const char* kPreviewPinPrefix = "プレビュ";

bool IsTunerInput(_INPUT_SOURCE input) {
    return input == INPUT_SOURCE_ANTENNA || input == INPUT_SOURCE_CABLE;
}

// The interface I of a filter's element.
template <class I>
HRESULT Query(const std::shared_ptr<media::Filter>& filter, media::InterfacePtr<I>* out) {
    if (!filter || !filter->Element()) return media::E_NOINTERFACE;
    return media::QueryInterface(G_OBJECT(filter->Element()), out);
}

// A pin's name cut to the buffer it was read into (the last byte holds the terminator).
std::string BoundedName(const std::string& name, size_t bytes) {
    return name.size() < bytes ? name : name.substr(0, bytes - 1);
}

// Translates each flag on its own, so several can come out together: stereo with language A gives
// the STEREO and MAIN bits. Flags without a counterpart here are dropped.
uint32_t ToVoiceBits(int32_t tvAudioModes) {
    uint32_t mask = 0;
    if (tvAudioModes & devices::AMTVAUDIO_MODE_MONO) mask |= VOICE_MODE_MONO;
    if (tvAudioModes & devices::AMTVAUDIO_MODE_STEREO) mask |= VOICE_MODE_STEREO;
    if (tvAudioModes & devices::AMTVAUDIO_MODE_LANG_A) mask |= VOICE_MODE_MAIN;
    if (tvAudioModes & devices::AMTVAUDIO_MODE_LANG_B) mask |= VOICE_MODE_SUB;
    if (tvAudioModes & devices::AMTVAUDIO_MODE_LANG_C) mask |= VOICE_MODE_MAIN_SUB;
    return mask;
}

}  // namespace

CTVInput::CTVInput() {
    for (int32_t& pin : pins_)
        pin = kNoPin;
    std::lock_guard lock(cancelLock_);
    cancelFlag_ = 0;
}

CTVInput::~CTVInput() = default;

// ---- Set-up and teardown ----

uint32_t CTVInput::InitTVInput(media::Graph* graph) {
    return NoThrow(TVAPI_ERR_INVALID_HANDLE, [&]() -> uint32_t {
        // The steps run in order and stop at the first failure; CloseTVInput then releases the
        // interfaces already taken, so a failed start leaves none of them held.
        uint32_t rc = InitTVTuner();
        if (rc == TVAPI_OK) rc = InitTVAudio();
        if (rc == TVAPI_OK) rc = InitCrossBar();
        if (rc == TVAPI_OK) rc = InitVideoCapture(graph);
        if (rc != TVAPI_OK) {
            CloseTVInput();
            return rc;
        }
        CARD_HWInit();  // without the vendor library only the direct writes fail
        return TVAPI_OK;
    });
}

uint32_t CTVInput::CloseTVInput() {
    CARD_Free();  // counted: harmless after a failed start
    tvAudio_.reset();
    tuner_.reset();
    crossbar_.reset();
    return TVAPI_OK;
}

uint32_t CTVInput::InitTVTuner() {
    if (!pTunerFilter) return TVAPI_ERR_UNAVAILABLE;
    if (FAILED(Query(pTunerFilter, &tuner_))) return TVAPI_ERR_INVALID_HANDLE;
    // 81 is Japan's telephone country code, by which the tuner chooses its channel frequencies, so
    // it is set before a channel is tuned.
    tuner_->put_CountryCode(kJapan);
    return TVAPI_OK;
}

uint32_t CTVInput::InitTVAudio() {
    if (!pTVAudioFilter) return TVAPI_ERR_UNAVAILABLE;
    if (FAILED(Query(pTVAudioFilter, &tvAudio_))) return TVAPI_ERR_INVALID_HANDLE;
    return TVAPI_OK;
}

uint32_t CTVInput::InitCrossBar() {
    if (!pCrossbarFilter) return TVAPI_ERR_UNAVAILABLE;
    int32_t outputs = 0, inputs = 0;
    if (FAILED(Query(pCrossbarFilter, &crossbar_)) || FAILED(crossbar_->get_PinCounts(&outputs, &inputs))) {
        // The other methods take a non-null crossbar_ as proof that the pins were listed, so it is
        // dropped when the counts cannot be read.
        crossbar_.reset();
        return TVAPI_ERR_INVALID_HANDLE;
    }
    // A crossbar without one of the types leaves its slot at "no pin" rather than an old index.
    for (int32_t& pin : pins_)
        pin = kNoPin;
    // Inputs and outputs are numbered separately, each from 0, so an index means something only
    // together with its direction, the first argument of get_CrossbarPinInfo (1 for inputs, 0 for
    // outputs). A pin that cannot be described is passed over. When two pins have the same type
    // the later one wins: composite inputs at 1 and 4 leave 4 in the slot.
    for (int32_t i = 0; i < inputs; ++i) {
        int32_t related = 0;
        devices::PhysicalConnectorType type{};
        if (FAILED(crossbar_->get_CrossbarPinInfo(1, i, &related, &type))) continue;
        switch (type) {
            case devices::PhysConn_Video_Tuner:
                pins_[kVideoTunerIn] = i;
                break;
            case devices::PhysConn_Video_Composite:
                pins_[kVideoCompositeIn] = i;
                break;
            case devices::PhysConn_Video_SVideo:
                pins_[kVideoSVideoIn] = i;
                break;
            case devices::PhysConn_Audio_Tuner:
                pins_[kAudioTunerIn] = i;
                break;
            case devices::PhysConn_Audio_Line:
                pins_[kAudioLineIn] = i;
                break;
            default:
                break;
        }
    }
    for (int32_t i = 0; i < outputs; ++i) {
        int32_t related = 0;
        devices::PhysicalConnectorType type{};
        if (FAILED(crossbar_->get_CrossbarPinInfo(0, i, &related, &type))) continue;
        if (type == devices::PhysConn_Video_VideoDecoder) pins_[kVideoDecoderOut] = i;
        if (type == devices::PhysConn_Audio_AudioDecoder) pins_[kAudioDecoderOut] = i;
    }
    return TVAPI_OK;
}

uint32_t CTVInput::InitVideoCapture(media::Graph*) {
    if (!pVideoCaptureFilter) return TVAPI_ERR_UNAVAILABLE;
    media::InterfacePtr<devices::IAMAnalogVideoDecoder> decoder;
    if (FAILED(Query(pVideoCaptureFilter, &decoder))) return TVAPI_ERR_INVALID_HANDLE;
    decoder->put_TVFormat(devices::AnalogVideo_NTSC_M);
    return TVAPI_OK;
}

uint32_t CTVInput::inputMixer(const char* pinName, media::InterfacePtr<devices::IAMAudioInputMixer>* out) {
    if (!pAudioCaptureFilter) return TVAPI_ERR_UNAVAILABLE;
    media::GraphPin* pin = nullptr;
    // Looking up the pin first turns a shortened name into the pin's full one, which the filter is
    // then asked for.
    if (uint32_t rc = FindAudioPin(&pin, pinName); rc != TVAPI_OK) return rc;
    // The inputs carry no data: their mixers are the capture filter's, by pin name.
    media::InterfacePtr<devices::IAudioInputPins> pins;
    devices::IAMAudioInputMixer* mixer = nullptr;
    if (FAILED(Query(pAudioCaptureFilter, &pins)) || FAILED(pins->GetInputMixer(pin->Name().c_str(), &mixer)))
        return TVAPI_ERR_INVALID_HANDLE;
    *out = media::InterfacePtr<devices::IAMAudioInputMixer>(G_OBJECT(pAudioCaptureFilter->Element()), mixer);
    return TVAPI_OK;
}

uint32_t CTVInput::InitAudioCapture(const char* pinName) {
    return NoThrow(TVAPI_ERR_INVALID_HANDLE, [&]() -> uint32_t {
        if (uint32_t rc = inputMixer(pinName, &audioInputMixer_); rc != TVAPI_OK) return rc;
        audioInputMixer_->put_Enable(1);
        return TVAPI_OK;
    });
}

uint32_t CTVInput::CloseAudioCapture() {
    audioInputMixer_.reset();
    return TVAPI_OK;
}

uint32_t CTVInput::EnableAudioCapturePin(const char* pinName, BOOL enable) {
    return NoThrow(TVAPI_ERR_INVALID_HANDLE, [&]() -> uint32_t {
        // A local mixer, so switching another input does not replace the one InitAudioCapture
        // holds.
        media::InterfacePtr<devices::IAMAudioInputMixer> mixer;
        if (uint32_t rc = inputMixer(pinName, &mixer); rc != TVAPI_OK) return rc;
        mixer->put_Enable(enable);
        return TVAPI_OK;
    });
}

// ---- Inputs and channels ----

uint32_t CTVInput::GetInputMode(_INPUT_SOURCE* input) {
    if (!crossbar_ || !tuner_) return TVAPI_ERR_INVALID_HANDLE;
    if (!input) return TVAPI_ERR_NULL_POINTER;
    int32_t routed = -1;
    // The route of the video output tells the input. The audio route is not asked, so muting does
    // not change the answer and Mute can rely on it.
    if (pins_[kVideoDecoderOut] == kNoPin ||
        FAILED(crossbar_->get_IsRoutedTo(pins_[kVideoDecoderOut], &routed)))
        return TVAPI_ERR_GET;
    if (routed < 0) return TVAPI_ERR_GET;  // routed to nothing, or a pin this crossbar lacks
    if (routed == pins_[kVideoTunerIn]) {
        // Antenna and cable share this pin, so only the tuner's own input type tells them apart;
        // whatever is not cable counts as antenna.
        devices::TunerInputType type{};
        if (FAILED(tuner_->get_InputType(0, &type))) return TVAPI_ERR_GET;
        *input = type == devices::TunerInputCable ? INPUT_SOURCE_CABLE : INPUT_SOURCE_ANTENNA;
        return TVAPI_OK;
    }
    if (routed == pins_[kVideoCompositeIn]) {
        *input = INPUT_SOURCE_COMPOSITE;
        return TVAPI_OK;
    }
    if (routed == pins_[kVideoSVideoIn]) {
        *input = INPUT_SOURCE_SVIDEO;
        return TVAPI_OK;
    }
    return TVAPI_ERR_GET;
}

uint32_t CTVInput::route(PinSlot output, PinSlot input) {
    if (pins_[output] == kNoPin || pins_[input] == kNoPin) return TVAPI_ERR_SET;
    return FAILED(crossbar_->Route(pins_[output], pins_[input])) ? TVAPI_ERR_SET : TVAPI_OK;
}

uint32_t CTVInput::SetInputMode(_INPUT_SOURCE input) {
    if (!crossbar_ || !tuner_) return TVAPI_ERR_INVALID_HANDLE;
    if (input < INPUT_SOURCE_ANTENNA || input > INPUT_SOURCE_CABLE) return TVAPI_OK;
    if (IsTunerInput(input)) {
        // The tuner is switched before the crossbar, so a refusal here leaves both routes as they
        // were.
        const auto type = input == INPUT_SOURCE_CABLE ? devices::TunerInputCable : devices::TunerInputAntenna;
        if (FAILED(tuner_->put_InputType(0, type))) return TVAPI_ERR_SET;
    }
    const PinSlot video = input == INPUT_SOURCE_COMPOSITE ? kVideoCompositeIn
                          : input == INPUT_SOURCE_SVIDEO  ? kVideoSVideoIn
                                                          : kVideoTunerIn;
    // Picture first, then sound: if the sound cannot be routed, the error is returned with the
    // picture already switched. Composite and S-Video share the line input for sound.
    if (uint32_t rc = route(kVideoDecoderOut, video); rc != TVAPI_OK) return rc;
    return route(kAudioDecoderOut, IsTunerInput(input) ? kAudioTunerIn : kAudioLineIn);
}

uint32_t CTVInput::GetChannel(uint32_t* channel) {
    if (!tuner_) return TVAPI_ERR_INVALID_HANDLE;
    if (!channel) return TVAPI_ERR_NULL_POINTER;
    int32_t value = 0, video = 0, audio = 0;
    if (FAILED(tuner_->get_Channel(&value, &video, &audio))) return TVAPI_ERR_GET;
    *channel = static_cast<uint32_t>(value);
    return TVAPI_OK;
}

uint32_t CTVInput::SetChannel(int32_t channel) {
    if (!tuner_) return TVAPI_ERR_INVALID_HANDLE;
    const HRESULT hr = tuner_->put_Channel(channel, 0, 0);
    return hr == S_OK || hr == S_FALSE ? TVAPI_OK : TVAPI_ERR_SET;
}

uint32_t CTVInput::SetChannelByFrequecy(_INPUT_SOURCE input, uint32_t kHz, uint32_t offsetKHz) {
    if (!IsTunerInput(input)) return TVAPI_ERR_ALREADY_RUNNING;
    // The divider counts steps of 62.5 kHz, sixteen to the megahertz, rounded down. For 471250 kHz
    // and no offset it is 471250 * 16 / 1000 = 7540; an offset of 100 gives 7541.6, cut to 7541.
    const uint32_t divider = ((kHz + offsetKHz) * 16u) / 1000u;
    // The band follows the nominal carrier without the offset, so a fine adjustment does not
    // switch bands near a limit. 454000 is already UHF and 160000 already high VHF.
    const uint32_t band = kHz >= 454000 ? kBandUhf : kHz < 160000 ? kBandLowVhf : kBandHighVhf;
    // Zero from the write means failure. Success says only that the write went through;
    // signalAfterWrite finds out whether a station answers.
    return CARD_I2CWriteDWord(kTunerAddress, divider, band) == 0 ? TVAPI_ERR_SET : TVAPI_OK;
}

uint32_t CTVInput::GetDefaultChannelFrequecy(_INPUT_SOURCE input, int32_t index, uint32_t* kHz) {
    if (!IsTunerInput(input)) return TVAPI_ERR_ALREADY_RUNNING;
    const bool cable = input == INPUT_SOURCE_CABLE;
    const int32_t last = cable ? kCableCarrierCount : kAntennaCarrierCount;
    if (index < 1 || index > last) return TVAPI_ERR_INVALID_PARAM;
    if (!kHz) return TVAPI_ERR_NULL_POINTER;
    // Channel numbers start at 1 and the tables at 0, so channel 13 reads element 12.
    const size_t at = static_cast<size_t>(index - 1);
    *kHz = cable ? kCableCarriers[at] : kAntennaCarriers[at];
    return TVAPI_OK;
}

bool CTVInput::cancelRequested() {
    std::lock_guard lock(cancelLock_);
    // Reading a request uses it up, so a request that stops one scan does not stop the next one as
    // well.
    if (cancelFlag_ != 1) return false;
    cancelFlag_ = 0;
    return true;
}

bool CTVInput::signalAfterWrite() {
    int32_t strength = 0;
    // Leaves early once a signal shows; a silent channel costs four waits, 200 ms in all, before
    // the deciding poll.
    for (int poll = 0; poll < kSignalPolls; ++poll) {
        if (SUCCEEDED(tuner_->SignalPresent(&strength)) && strength != 0) break;
        platform::sleepMs(kSignalPollMs);
    }
    // Cleared so that an earlier reading cannot count if this last poll fails. The decision rests
    // on this poll alone: a signal that was seen and has gone again is not reported.
    strength = 0;
    return SUCCEEDED(tuner_->SignalPresent(&strength)) && strength != 0;
}

uint32_t CTVInput::AutoTuning(uint32_t* list, uint32_t* count, _INPUT_SOURCE input, HWND progress,
                              uint32_t offsetKHz) {
    return NoThrow(TVAPI_ERR_GET, [&]() -> uint32_t {
        if (!tuner_) return TVAPI_ERR_UNAVAILABLE;
        if (!IsTunerInput(input)) return TVAPI_ERR_INVALID_PARAM;
        // *count is the list's capacity on entry and the number found on success. A null list is
        // allowed only with capacity 0; the scan then ends with TVAPI_LIST_FULL at the first
        // station, or with TVAPI_OK and a count of 0 if there is none.
        if (!count || (!list && *count != 0)) return TVAPI_ERR_NULL_POINTER;
        const int32_t first = input == INPUT_SOURCE_ANTENNA ? 1 : 13;
        const int32_t last = input == INPUT_SOURCE_ANTENNA ? kAntennaCarrierCount : kCableCarrierCount;
        const uint32_t capacity = *count;

        // Only what could be read is put back afterwards.
        _INPUT_SOURCE savedInput = INPUT_SOURCE_ANTENNA;
        uint32_t savedChannel = 0;
        const bool inputRead = GetInputMode(&savedInput) == TVAPI_OK;
        const bool channelRead = GetChannel(&savedChannel) == TVAPI_OK;
        auto restore = [&] {
            if (channelRead) SetChannel(static_cast<int32_t>(savedChannel));
            if (inputRead) SetInputMode(savedInput);
        };
        SetInputMode(input);

        const uint32_t steps = static_cast<uint32_t>(last - first + 1);
        uint32_t found = 0;
        for (int32_t n = first; n <= last; ++n) {
            // Checked once per channel, so a request takes effect after the current channel's
            // test. *count is not updated then, though the list may already hold channels.
            if (cancelRequested()) return TVAPI_ERR_CANCELLED;  // the tuner stays where it was
            const uint32_t step = static_cast<uint32_t>(n - first + 1);
            // Posted and not sent, so a busy window does not hold up the scan. The figure is a
            // percentage: in a scan of 50 channels the first posts 2 and the last 100.
            if (progress) platform::PostMessage(progress, WM_AUTOTUNE_PROGRESS, 100 * step / steps, 0);

            bool signal = false;
            // With an offset the carrier is worked out here and written straight to the tuner;
            // without one the tuner's AutoTune does the search. An offset scan therefore depends
            // on the direct write working, and a failed write counts as no signal.
            if (offsetKHz != 0) {
                uint32_t kHz = 0;
                if (GetDefaultChannelFrequecy(input, n, &kHz) == TVAPI_OK &&
                    SetChannelByFrequecy(input, kHz, offsetKHz) == TVAPI_OK)
                    signal = signalAfterWrite();
            } else {
                int32_t locked = 0;
                signal = SUCCEEDED(tuner_->AutoTune(n, &locked)) && locked != 0;
            }
            if (!signal) continue;
            // Tested only when a further station turns up, so a list of exactly the right size
            // still ends in TVAPI_OK. With room for 3 and 4 stations on air, the list keeps the
            // first 3, *count stays 3 and the fourth gives TVAPI_LIST_FULL.
            if (found == capacity) {
                restore();
                return TVAPI_LIST_FULL;
            }
            list[found++] = static_cast<uint32_t>(n);
        }
        *count = found;
        restore();
        return TVAPI_OK;
    });
}

// Only leaves a request, which the scanning thread picks up. If no scan is running the request
// stays and would stop the next one at its first channel, unless ClearCancelAutoTuning is called
// before it.
void CTVInput::CancelAutoTuning() {
    std::lock_guard lock(cancelLock_);
    cancelFlag_ = 1;
}

void CTVInput::ClearCancelAutoTuning() {
    std::lock_guard lock(cancelLock_);
    cancelFlag_ = 0;
}

uint32_t CTVInput::Mute(BOOL mute) {
    if (!crossbar_) return TVAPI_ERR_INVALID_HANDLE;
    // Mutes by routing the sound output to -1, which stands for no input; the picture route stays.
    // Only 1 mutes, and another value restores the sound.
    if (mute == 1) {
        if (pins_[kAudioDecoderOut] == kNoPin) return TVAPI_ERR_SET;
        return FAILED(crossbar_->Route(pins_[kAudioDecoderOut], -1)) ? TVAPI_ERR_SET : TVAPI_OK;
    }
    // Nothing was remembered when muting: the input is read back from the picture route, and
    // selecting it again routes its sound as well.
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    if (uint32_t rc = GetInputMode(&input); rc != TVAPI_OK) return rc;
    SetInputMode(input);
    return TVAPI_OK;
}

// ---- TV sound modes ----

uint32_t CTVInput::GetVoiceMode(_VOICE_MODE* mode) {
    if (!tvAudio_) return TVAPI_ERR_INVALID_HANDLE;
    if (!mode) return TVAPI_ERR_NULL_POINTER;
    int32_t tv = 0;
    if (FAILED(tvAudio_->get_TVAudioMode(&tv))) return TVAPI_ERR_GET;
    // A language rides on mono or stereo (as SetVoiceMode writes it), so it is read first.
    const int32_t language = tv & (devices::AMTVAUDIO_MODE_LANG_A | devices::AMTVAUDIO_MODE_LANG_B |
                                   devices::AMTVAUDIO_MODE_LANG_C);
    // Just one language flag may be set. Language A on stereo reads as MAIN; A and B together
    // match none of the comparisons and end in TVAPI_ERR_GET.
    if (language == devices::AMTVAUDIO_MODE_LANG_A)
        *mode = VOICE_MODE_MAIN;
    else if (language == devices::AMTVAUDIO_MODE_LANG_B)
        *mode = VOICE_MODE_SUB;
    else if (language == devices::AMTVAUDIO_MODE_LANG_C)
        *mode = VOICE_MODE_MAIN_SUB;
    else if (language != 0)
        return TVAPI_ERR_GET;
    else if (tv & devices::AMTVAUDIO_MODE_STEREO)
        *mode = VOICE_MODE_STEREO;
    else if (tv & devices::AMTVAUDIO_MODE_MONO)
        *mode = VOICE_MODE_MONO;
    else
        return TVAPI_ERR_GET;
    return TVAPI_OK;
}

uint32_t CTVInput::SetVoiceMode(_VOICE_MODE mode) {
    if (!tvAudio_) return TVAPI_ERR_INVALID_HANDLE;
    int32_t tv = 0;
    switch (mode) {
        case VOICE_MODE_MAIN:
            tv = devices::AMTVAUDIO_MODE_LANG_A | devices::AMTVAUDIO_MODE_STEREO;
            break;
        case VOICE_MODE_SUB:
            tv = devices::AMTVAUDIO_MODE_LANG_B | devices::AMTVAUDIO_MODE_STEREO;
            break;
        case VOICE_MODE_MAIN_SUB:
            tv = devices::AMTVAUDIO_MODE_LANG_C | devices::AMTVAUDIO_MODE_STEREO;
            break;
        case VOICE_MODE_MONO:
            tv = devices::AMTVAUDIO_MODE_MONO;
            break;
        case VOICE_MODE_STEREO:
            tv = devices::AMTVAUDIO_MODE_STEREO;
            break;
        default:
            return TVAPI_ERR_INVALID_PARAM;
    }
    return FAILED(tvAudio_->put_TVAudioMode(tv)) ? TVAPI_ERR_SET : TVAPI_OK;
}

uint32_t CTVInput::voiceMask(HRESULT (devices::IAMTVAudio::*query)(int32_t*), uint32_t* mask) {
    if (!mask) return TVAPI_ERR_NULL_POINTER;
    *mask = 0;
    // The mask is cleared before this test, so a caller gets an empty set along with either error
    // below.
    if (!tvAudio_) return TVAPI_ERR_INVALID_HANDLE;
    int32_t modes = 0;
    if (FAILED((tvAudio_.get()->*query)(&modes))) return TVAPI_ERR_GET;
    *mask = ToVoiceBits(modes);
    return TVAPI_OK;
}

uint32_t CTVInput::GetHWSupportVoiceMode(uint32_t* mask) {
    return voiceMask(&devices::IAMTVAudio::GetHardwareSupportedTVAudioModes, mask);
}

uint32_t CTVInput::GetAvailableVoiceMode(uint32_t* mask) {
    return voiceMask(&devices::IAMTVAudio::GetAvailableTVAudioModes, mask);
}

// ---- Picture properties ----

uint32_t CTVInput::GetPropID(_VIDEO_PROP_ID id, int32_t* property) {
    if (id < VIDEO_PROP_BRIGHTNESS || id > VIDEO_PROP_GAIN) return TVAPI_ERR_INVALID_PARAM;
    if (!property) return TVAPI_ERR_NULL_POINTER;
    *property = static_cast<int32_t>(id);  // numbered as the processing amplifier's properties
    return TVAPI_OK;
}

uint32_t CTVInput::procAmp(_VIDEO_PROP_ID id, int32_t* property,
                           media::InterfacePtr<devices::IAMVideoProcAmp>* out) {
    if (!pVideoCaptureFilter) return TVAPI_ERR_UNAVAILABLE;
    if (GetPropID(id, property) != TVAPI_OK) return TVAPI_ERR_INVALID_PARAM;
    return FAILED(Query(pVideoCaptureFilter, out)) ? TVAPI_ERR_INVALID_HANDLE : TVAPI_OK;
}

uint32_t CTVInput::GetVideoProperty(_VIDEO_PROP_ID id, int32_t* value) {
    int32_t property = 0;
    media::InterfacePtr<devices::IAMVideoProcAmp> amp;
    if (uint32_t rc = procAmp(id, &property, &amp); rc != TVAPI_OK) return rc;
    if (!value) return TVAPI_ERR_NULL_POINTER;
    int32_t flags = 0;
    return FAILED(amp->Get(property, value, &flags)) ? TVAPI_ERR_GET : TVAPI_OK;
}

uint32_t CTVInput::SetVideoProperty(_VIDEO_PROP_ID id, int32_t value) {
    int32_t property = 0;
    media::InterfacePtr<devices::IAMVideoProcAmp> amp;
    if (uint32_t rc = procAmp(id, &property, &amp); rc != TVAPI_OK) return rc;
    // The manual flag takes the property out of automatic control, so that the device does not go
    // on adjusting it by itself.
    return FAILED(amp->Set(property, value, devices::VideoProcAmp_Flags_Manual)) ? TVAPI_ERR_GET : TVAPI_OK;
}

uint32_t CTVInput::GetVideoPropertyRange(_VIDEO_PROP_ID id, tag_VIDEO_PROP_RANGE* range) {
    int32_t property = 0;
    media::InterfacePtr<devices::IAMVideoProcAmp> amp;
    if (uint32_t rc = procAmp(id, &property, &amp); rc != TVAPI_OK) return rc;
    if (!range) return TVAPI_ERR_NULL_POINTER;
    int32_t caps = 0;
    return FAILED(amp->GetRange(property, &range->lMin, &range->lMax, &range->lSteppingDelta,
                                &range->lDefault, &caps))
               ? TVAPI_ERR_GET
               : TVAPI_OK;
}

uint32_t CTVInput::GetCaptureSize(uint32_t*) {
    return TVAPI_OK;
}

// ---- Pin lookup ----

uint32_t CTVInput::FindAudioPin(media::GraphPin** pin, const char* name) {
    if (!pAudioCaptureFilter) return TVAPI_ERR_UNAVAILABLE;
    if (!pin || !name) return TVAPI_ERR_NULL_POINTER;
    *pin = nullptr;
    const size_t length = std::strlen(name);
    for (media::GraphPin* p : pAudioCaptureFilter->Pins()) {
        if (p->Direction() != media::PINDIR_INPUT) continue;
        // Over the given name's length: a short name finds the first input it begins.
        const std::string pinName = BoundedName(p->Name(), kAudioPinNameBytes);
        // Case is ignored: "line" finds "Line In", and of two inputs that begin alike the first
        // listed wins. The pin handed out still belongs to the filter.
        if (pinName.size() >= length && ::strncasecmp(pinName.c_str(), name, length) == 0) {
            *pin = p;
            return TVAPI_OK;
        }
    }
    return TVAPI_ERR_NO_GRAPH;
}

uint32_t CTVInput::FindVideoOutPin(media::GraphPin** pin, int32_t which) {
    if (!pVideoCaptureFilter) return TVAPI_ERR_UNAVAILABLE;
    if (!pin) return TVAPI_ERR_NULL_POINTER;
    *pin = nullptr;
    const std::string prefix = which == 1 ? kCapturePinPrefix : kPreviewPinPrefix;
    for (media::GraphPin* p : pVideoCaptureFilter->Pins()) {
        if (p->Direction() != media::PINDIR_OUTPUT) continue;
        // Searching back from position 0 looks only at the start of the name, so the prefix has to
        // match there byte for byte; text after it, such as a number, does not matter.
        if (BoundedName(p->Name(), kVideoPinNameBytes).rfind(prefix, 0) == 0) {
            *pin = p;
            return TVAPI_OK;
        }
    }
    return TVAPI_ERR_NO_GRAPH;
}

uint32_t CTVInput::FindMediaType(media::GraphPin* pin, const media::GUID& subtype,
                                 std::unique_ptr<media::AM_MEDIA_TYPE>* type) {
    return NoThrow(TVAPI_ERR_INVALID_HANDLE, [&]() -> uint32_t {
        if (!type) return TVAPI_ERR_NULL_POINTER;
        // Emptied first, so that after a failure the caller is not left with the type of an
        // earlier search.
        type->reset();
        if (!pin) return TVAPI_ERR_INVALID_HANDLE;
        bool acceptsAny = false;
        // The first listed type of the subtype is taken, as a copy that the caller owns. A pin
        // that does not list the subtype is a failure even if it takes any type, since acceptsAny
        // is not looked at.
        for (const media::MediaType& t : pin->Types(&acceptsAny)) {
            if (t.subtype == subtype) {
                *type = std::make_unique<media::AM_MEDIA_TYPE>(t);
                return TVAPI_OK;
            }
        }
        return TVAPI_ERR_INVALID_HANDLE;
    });
}

}  // namespace tvapi
