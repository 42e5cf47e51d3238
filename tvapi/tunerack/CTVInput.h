#pragma once
// The capture card's analog front end as one device class: tuner, TV sound, crossbar, the video
// capture device's decoder and picture controls, and the sound card's capture inputs. It tunes by
// the tuner's channel numbers or by writing a carrier straight into the tuner through the card
// vendor's library, scans for receivable channels, switches inputs and sound modes, and mutes.
//
// The owning graph class loads the device filters into its graph, sets the filter fields, then
// calls InitTVInput; it releases the filters, CloseTVInput the interfaces. Every method returns a
// code of the TV API's result table. A channel scan may run on a thread of its own while the owner
// tunes, reads picture properties or cancels the scan from others: the interfaces are set once by
// the set-up calls and the card serialises the device calls.

#include <cstdint>
#include <memory>
#include <mutex>

#include "Filter.h"
#include "Graph.h"
#include "IAMAudioInputMixer.h"
#include "IAMCrossbar.h"
#include "IAMTVAudio.h"
#include "IAMTVTuner.h"
#include "IAMVideoProcAmp.h"
#include "Interface.h"
#include "MediaType.h"
#include "TvapiEnums.h"
#include "WindowsTypes.h"

namespace tvapi {

class CTVInput {
  public:
    CTVInput();
    ~CTVInput();
    CTVInput(const CTVInput&) = delete;
    CTVInput& operator=(const CTVInput&) = delete;

    // Set-up and teardown.
    uint32_t InitTVInput(media::Graph* graph);
    uint32_t CloseTVInput();
    uint32_t InitTVTuner();
    uint32_t InitTVAudio();
    uint32_t InitCrossBar();
    uint32_t InitVideoCapture(media::Graph* graph);
    uint32_t InitAudioCapture(const char* pinName);
    uint32_t CloseAudioCapture();
    uint32_t EnableAudioCapturePin(const char* pinName, BOOL enable);

    // Inputs and channels.
    uint32_t GetInputMode(_INPUT_SOURCE* input);
    uint32_t SetInputMode(_INPUT_SOURCE input);
    uint32_t GetChannel(uint32_t* channel);
    uint32_t SetChannel(int32_t channel);
    uint32_t SetChannelByFrequecy(_INPUT_SOURCE input, uint32_t kHz, uint32_t offsetKHz);
    uint32_t GetDefaultChannelFrequecy(_INPUT_SOURCE input, int32_t index, uint32_t* kHz);
    // `count` holds the list's capacity on entry and the channels found on success.
    uint32_t AutoTuning(uint32_t* list, uint32_t* count, _INPUT_SOURCE input, HWND progress,
                        uint32_t offsetKHz);
    void CancelAutoTuning();
    // Drops a cancel that no scan has seen (one that came while a scan was ending), so that it
    // does not stop the next scan before its first channel.
    void ClearCancelAutoTuning();
    uint32_t Mute(BOOL mute);

    // TV sound modes.
    uint32_t GetVoiceMode(_VOICE_MODE* mode);
    uint32_t SetVoiceMode(_VOICE_MODE mode);
    uint32_t GetHWSupportVoiceMode(uint32_t* mask);
    uint32_t GetAvailableVoiceMode(uint32_t* mask);

    // Picture properties.
    uint32_t GetPropID(_VIDEO_PROP_ID id, int32_t* property);
    uint32_t GetVideoProperty(_VIDEO_PROP_ID id, int32_t* value);
    uint32_t SetVideoProperty(_VIDEO_PROP_ID id, int32_t value);
    uint32_t GetVideoPropertyRange(_VIDEO_PROP_ID id, tag_VIDEO_PROP_RANGE* range);
    uint32_t GetCaptureSize(uint32_t* size);

    // Pin lookup. A pin found lives as long as its filter.
    uint32_t FindAudioPin(media::GraphPin** pin, const char* name);
    uint32_t FindVideoOutPin(media::GraphPin** pin, int32_t which);
    uint32_t FindMediaType(media::GraphPin* pin, const media::GUID& subtype,
                           std::unique_ptr<media::AM_MEDIA_TYPE>* type);

    // The device filters, set by the owner.
    std::shared_ptr<media::Filter> pTunerFilter;
    std::shared_ptr<media::Filter> pTVAudioFilter;
    std::shared_ptr<media::Filter> pCrossbarFilter;
    std::shared_ptr<media::Filter> pVideoCaptureFilter;
    std::shared_ptr<media::Filter> pAudioCaptureFilter;  // only the graphs that record load it

  private:
    // Crossbar pin indexes by physical type; kNoPin where the crossbar has no such pin.
    enum PinSlot : int32_t {
        kVideoTunerIn,
        kVideoSVideoIn,
        kVideoCompositeIn,
        kAudioTunerIn,
        kAudioLineIn,
        kVideoDecoderOut,
        kAudioDecoderOut,
        kPinSlots,
    };
    static constexpr int32_t kNoPin = -2;  // -1 is the crossbar's "no input"

    uint32_t route(PinSlot output, PinSlot input);
    // The input mixer of the audio capture pin `pinName` finds.
    uint32_t inputMixer(const char* pinName, media::InterfacePtr<devices::IAMAudioInputMixer>* out);
    uint32_t voiceMask(devices::HRESULT (devices::IAMTVAudio::*query)(int32_t*), uint32_t* mask);
    // The property number of `id` and the video capture filter's picture controls.
    uint32_t procAmp(_VIDEO_PROP_ID id, int32_t* property,
                     media::InterfacePtr<devices::IAMVideoProcAmp>* out);
    // The last answer of the signal polls after a direct write; false when there is no signal.
    bool signalAfterWrite();
    bool cancelRequested();

    media::InterfacePtr<devices::IAMTVTuner> tuner_;
    media::InterfacePtr<devices::IAMTVAudio> tvAudio_;
    media::InterfacePtr<devices::IAMCrossbar> crossbar_;
    media::InterfacePtr<devices::IAMAudioInputMixer> audioInputMixer_;
    int32_t pins_[kPinSlots];
    uint32_t cancelFlag_ = 0;
    std::mutex cancelLock_;
};

}  // namespace tvapi
