/*
 * Declares the objects through which callers reach a TV capture card and a sound card by
 * DirectShow-style interfaces. The tuner, TV audio, crossbar, decoder and picture-control classes
 * each share ownership of a Card, so the card stays alive as long as an interface over it does,
 * and several can act on the same one. The two audio classes work as a pair: InputPinsInterface
 * owns InputMixerInterface objects keyed by name, and each of those shares the SoundCard and
 * remembers which input it stands for. No setting is cached in these objects.
 */
#pragma once
// The device interfaces of a card's filters, each over the card (or sound card) it belongs to.

#include <map>
#include <memory>
#include <string>

#include "Card.h"
#include "IAMAnalogVideoDecoder.h"
#include "IAMAudioInputMixer.h"
#include "IAMCrossbar.h"
#include "IAMTVAudio.h"
#include "IAMTVTuner.h"
#include "IAMVideoProcAmp.h"
#include "SoundCard.h"

namespace devices {

class TunerInterface : public IAMTVTuner {
  public:
    explicit TunerInterface(std::shared_ptr<Card> card) : card_(std::move(card)) {}
    HRESULT put_CountryCode(int32_t country) override;
    HRESULT get_CountryCode(int32_t* country) override;
    HRESULT put_InputType(int32_t index, TunerInputType type) override;
    HRESULT get_InputType(int32_t index, TunerInputType* type) override;
    HRESULT put_Channel(int32_t channel, int32_t videoSubChannel, int32_t audioSubChannel) override;
    HRESULT get_Channel(int32_t* channel, int32_t* videoSubChannel, int32_t* audioSubChannel) override;
    HRESULT ChannelMinMax(int32_t* min, int32_t* max) override;
    HRESULT AutoTune(int32_t channel, int32_t* found) override;
    HRESULT SignalPresent(int32_t* strength) override;

  private:
    std::shared_ptr<Card> card_;
};

class TvAudioInterface : public IAMTVAudio {
  public:
    explicit TvAudioInterface(std::shared_ptr<Card> card) : card_(std::move(card)) {}
    HRESULT GetHardwareSupportedTVAudioModes(int32_t* modes) override;
    HRESULT GetAvailableTVAudioModes(int32_t* modes) override;
    HRESULT get_TVAudioMode(int32_t* mode) override;
    // By the interface's rule stereo with language A, 0x0002 | 0x0010 = 0x0012, is a valid mode,
    // while mono and stereo together, 0x0003, is not.
    HRESULT put_TVAudioMode(int32_t mode) override;

  private:
    std::shared_ptr<Card> card_;
};

class CrossbarInterface : public IAMCrossbar {
  public:
    explicit CrossbarInterface(std::shared_ptr<Card> card) : card_(std::move(card)) {}
    HRESULT get_PinCounts(int32_t* outputs, int32_t* inputs) override;
    HRESULT CanRoute(int32_t output, int32_t input) override;
    HRESULT Route(int32_t output, int32_t input) override;
    HRESULT get_IsRoutedTo(int32_t output, int32_t* input) override;
    HRESULT get_CrossbarPinInfo(BOOL isInput, int32_t index, int32_t* related,
                                PhysicalConnectorType* type) override;

  private:
    std::shared_ptr<Card> card_;
};

class DecoderInterface : public IAMAnalogVideoDecoder {
  public:
    explicit DecoderInterface(std::shared_ptr<Card> card) : card_(std::move(card)) {}
    // The result is a bit mask: a device with both NTSC variants listed in DeviceTypes.h reports
    // 0x0001 | 0x0002 = 0x0003.
    HRESULT get_AvailableTVFormats(int32_t* formats) override;
    HRESULT put_TVFormat(int32_t format) override;
    HRESULT get_TVFormat(int32_t* format) override;

  private:
    std::shared_ptr<Card> card_;
};

class ProcAmpInterface : public IAMVideoProcAmp {
  public:
    explicit ProcAmpInterface(std::shared_ptr<Card> card) : card_(std::move(card)) {}
    // Properties are numbered 0 to 9, so kVideoProcAmpProperties, 10, is the first number past the
    // end.
    HRESULT GetRange(int32_t property, int32_t* min, int32_t* max, int32_t* step, int32_t* defaultValue,
                     int32_t* capsFlags) override;
    HRESULT Set(int32_t property, int32_t value, int32_t flags) override;
    HRESULT Get(int32_t property, int32_t* value, int32_t* flags) override;

  private:
    std::shared_ptr<Card> card_;
};

class InputMixerInterface : public IAMAudioInputMixer {
  public:
    InputMixerInterface(std::shared_ptr<SoundCard> card, std::string input)
        : card_(std::move(card)), input_(std::move(input)) {}
    HRESULT put_Enable(BOOL enable) override;
    HRESULT get_Enable(BOOL* enable) override;

  private:
    std::shared_ptr<SoundCard> card_;
    std::string input_;
};

class InputPinsInterface : public IAudioInputPins {
  public:
    explicit InputPinsInterface(std::shared_ptr<SoundCard> card);
    HRESULT GetInputMixer(const char* pinName, IAMAudioInputMixer** mixer) override;

  private:
    // The map owns the mixers, so a pointer to one of them must not be used after this object is
    // gone. The card has no field here because each mixer holds its own share of it.
    std::map<std::string, std::unique_ptr<InputMixerInterface>> mixers_;
};

}  // namespace devices
