/*
 * Translates the media interfaces' calls into calls on the shared card or sound card, which hold
 * the actual state; the objects here keep little beyond that pointer. Setters pass the card's
 * result through unchanged. Getters that fill in the result themselves reject null pointers first,
 * while those that forward the caller's pointer leave the answer to the card. The crossbar's pin
 * description is the exception, being answered from fixed tables.
 */
#include "DeviceInterfaces.h"

namespace devices {

HRESULT TunerInterface::put_CountryCode(int32_t country) {
    return card_->SetCountryCode(country);
}

HRESULT TunerInterface::get_CountryCode(int32_t* country) {
    if (!country) return media::E_POINTER;
    *country = card_->CountryCode();
    return media::S_OK;
}

HRESULT TunerInterface::put_InputType(int32_t index, TunerInputType type) {
    return card_->SetInputType(index, type);
}

HRESULT TunerInterface::get_InputType(int32_t index, TunerInputType* type) {
    return card_->GetInputType(index, type);
}

HRESULT TunerInterface::put_Channel(int32_t channel, int32_t, int32_t) {
    return card_->SetChannel(channel);  // subchannels mean something only for satellite
}

HRESULT TunerInterface::get_Channel(int32_t* channel, int32_t* videoSubChannel, int32_t* audioSubChannel) {
    // All three pointers are checked before the first write, so a call that fails leaves none of
    // the outputs half filled.
    if (!channel || !videoSubChannel || !audioSubChannel) return media::E_POINTER;
    *channel = card_->Channel();
    *videoSubChannel = *audioSubChannel = AMTUNER_SUBCHAN_DEFAULT;
    return media::S_OK;
}

HRESULT TunerInterface::ChannelMinMax(int32_t* min, int32_t* max) {
    return card_->ChannelRange(min, max);
}

HRESULT TunerInterface::AutoTune(int32_t channel, int32_t* found) {
    return card_->AutoTune(channel, found);
}

HRESULT TunerInterface::SignalPresent(int32_t* strength) {
    if (!strength) return media::E_POINTER;
    *strength = card_->SignalStrength();
    return media::S_OK;
}

HRESULT TvAudioInterface::GetHardwareSupportedTVAudioModes(int32_t* modes) {
    if (!modes) return media::E_POINTER;
    *modes = card_->SupportedAudioModes();
    return media::S_OK;
}

HRESULT TvAudioInterface::GetAvailableTVAudioModes(int32_t* modes) {
    if (!modes) return media::E_POINTER;
    *modes = card_->AvailableAudioModes();
    return media::S_OK;
}

HRESULT TvAudioInterface::get_TVAudioMode(int32_t* mode) {
    if (!mode) return media::E_POINTER;
    *mode = card_->AudioMode();
    return media::S_OK;
}

HRESULT TvAudioInterface::put_TVAudioMode(int32_t mode) {
    return card_->SetAudioMode(mode);
}

HRESULT CrossbarInterface::get_PinCounts(int32_t* outputs, int32_t* inputs) {
    if (!outputs || !inputs) return media::E_POINTER;
    *outputs = kCrossbarOutputs;
    *inputs = kCrossbarInputs;
    return media::S_OK;
}

HRESULT CrossbarInterface::CanRoute(int32_t output, int32_t input) {
    // S_FALSE is a success code, so a caller has to compare with S_OK; testing with FAILED would
    // take an impossible route for a possible one.
    return Card::CanRoute(output, input) ? media::S_OK : media::S_FALSE;
}

HRESULT CrossbarInterface::Route(int32_t output, int32_t input) {
    return card_->Route(output, input);
}

HRESULT CrossbarInterface::get_IsRoutedTo(int32_t output, int32_t* input) {
    return card_->RoutedTo(output, input);
}

HRESULT CrossbarInterface::get_CrossbarPinInfo(BOOL isInput, int32_t index, int32_t* related,
                                               PhysicalConnectorType* type) {
    if (!related || !type) return media::E_POINTER;
    struct Info {
        PhysicalConnectorType type;
        int32_t related;
    };
    // Indexed by pin number, in the order in which MakeCrossbarFilter lists the pins. Each entry
    // names the pin of the other medium that belongs with it: input 1, the tuner's video, points
    // to the tuner's audio, and that points back. Composite and S-Video share the audio line
    // input, which can name only one partner and names composite.
    static const Info inputs[kCrossbarInputs] = {
        {PhysConn_Video_Composite, kCrossbarAudioLine}, {PhysConn_Video_Tuner, kCrossbarAudioTuner},
        {PhysConn_Video_SVideo, kCrossbarAudioLine},    {PhysConn_Audio_Tuner, kCrossbarVideoTuner},
        {PhysConn_Audio_Line, kCrossbarVideoComposite},
    };
    static const Info outputs[kCrossbarOutputs] = {{PhysConn_Video_VideoDecoder, kCrossbarAudioDecoderOut},
                                                   {PhysConn_Audio_AudioDecoder, kCrossbarVideoDecoderOut}};
    const int32_t count = isInput ? kCrossbarInputs : kCrossbarOutputs;
    // The limit depends on the direction, so an index valid for inputs may be refused for outputs.
    // It must be checked before either table is read.
    if (index < 0 || index >= count) return media::E_INVALIDARG;
    const Info& i = isInput ? inputs[index] : outputs[index];
    *type = i.type;
    *related = i.related;
    return media::S_OK;
}

HRESULT DecoderInterface::get_AvailableTVFormats(int32_t* formats) {
    if (!formats) return media::E_POINTER;
    *formats = card_->AvailableTVFormats();
    return media::S_OK;
}

HRESULT DecoderInterface::put_TVFormat(int32_t format) {
    return card_->SetTVFormat(format);
}

HRESULT DecoderInterface::get_TVFormat(int32_t* format) {
    if (!format) return media::E_POINTER;
    *format = card_->TVFormat();
    return media::S_OK;
}

HRESULT ProcAmpInterface::GetRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                   int32_t* defaultValue, int32_t* capsFlags) {
    if (!min || !max || !step || !defaultValue || !capsFlags) return media::E_POINTER;
    // Read into a local first, so the caller's values stay as they were when the card rejects the
    // property.
    ProcAmpRange r;
    HRESULT hr = card_->GetProcAmpRange(property, &r);
    if (media::FAILED(hr)) return hr;
    *min = r.min;
    *max = r.max;
    *step = r.step;
    *defaultValue = r.defaultValue;
    *capsFlags = VideoProcAmp_Flags_Manual;
    return media::S_OK;
}

HRESULT ProcAmpInterface::Set(int32_t property, int32_t value, int32_t flags) {
    return card_->SetProcAmp(property, value, flags);
}

HRESULT ProcAmpInterface::Get(int32_t property, int32_t* value, int32_t* flags) {
    return card_->GetProcAmp(property, value, flags);
}

HRESULT InputMixerInterface::put_Enable(BOOL enable) {
    // BOOL is an integer type, so any non-zero value counts as on.
    return card_->SetInputEnabled(input_, enable != 0);
}

HRESULT InputMixerInterface::get_Enable(BOOL* enable) {
    if (!enable) return media::E_POINTER;
    bool on = false;
    HRESULT hr = card_->InputEnabled(input_, &on);
    // Written only on success; for a failed query the caller gets the card's error and an
    // unchanged value.
    if (media::SUCCEEDED(hr)) *enable = on ? 1 : 0;
    return hr;
}

// Makes one mixer per input up front, keyed by the input's name, so later lookups only search the
// map. The set is fixed here: a name that Inputs() did not return at this point is never found.
InputPinsInterface::InputPinsInterface(std::shared_ptr<SoundCard> card) {
    for (const std::string& input : card->Inputs())
        mixers_[input] = std::make_unique<InputMixerInterface>(card, input);
}

// The mixer stays owned by this object, so the returned pointer must not be deleted and is valid
// only while the audio capture element's core exists. Asking twice for the same name gives the
// same pointer. For an unknown name *mixer is already null when the error is returned.
HRESULT InputPinsInterface::GetInputMixer(const char* pinName, IAMAudioInputMixer** mixer) {
    if (!pinName || !mixer) return media::E_POINTER;
    *mixer = nullptr;
    auto it = mixers_.find(pinName);
    if (it == mixers_.end()) return media::VFW_E_NOT_FOUND;
    *mixer = it->second.get();
    return media::S_OK;
}

}  // namespace devices
