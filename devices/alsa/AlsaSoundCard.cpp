/*
 * Finds the ALSA cards that can record, switches their recording inputs through the mixer, and
 * fills a GStreamer bin that captures from them. Opening a card stores the names of its capture
 * switches and then lets the mixer go; each later input call opens a mixer of its own and finds
 * the elements by name. The capture chain starts from a process-wide element name, guarded by a
 * mutex, which can be replaced.
 */
#include "AlsaSoundCard.h"

#include <algorithm>
#include <mutex>

#include "AlsaMixerHandle.h"
#include "MediaType.h"
#include "PinMetadata.h"

namespace devices {
namespace {

std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
// Callers must hold factoryMutex() while they use the reference.
std::string& factory() {
    static std::string f = "alsasrc";
    return f;
}

// Asks the card's control device about each PCM device until one has a capture stream, without
// opening any of them for recording. The device number goes back to -1 after the last one, which
// ends the loop.
bool canRecord(int card) {
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) return false;
    bool found = false;
    int device = -1;
    while (!found && snd_ctl_pcm_next_device(ctl, &device) >= 0 && device >= 0) {
        snd_pcm_info_t* info;
        snd_pcm_info_alloca(&info);
        snd_pcm_info_set_device(info, static_cast<unsigned>(device));
        snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
        found = snd_ctl_pcm_info(ctl, info) >= 0;
    }
    snd_ctl_close(ctl);
    return found;
}

}  // namespace

std::string AlsaStreamFactory() {
    std::lock_guard lock(factoryMutex());
    return factory();
}

// Null puts "alsasrc" back. Bins already built keep their source.
void SetAlsaStreamFactory(const char* f) {
    std::lock_guard lock(factoryMutex());
    factory() = f ? f : "alsasrc";
}

std::shared_ptr<AlsaSoundCard> AlsaSoundCard::Open(const std::string& control, const std::string& pcm) {
    const std::string name = AlsaCardName(control);
    AlsaMixerHandle mixer(control);
    if (name.empty() || !mixer.ok()) return nullptr;
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<AlsaSoundCard> card(new AlsaSoundCard(name, control, pcm));
    for (snd_mixer_elem_t* e : mixer.elements())
        if (snd_mixer_selem_has_capture_switch(e)) card->inputs_.push_back(snd_mixer_selem_get_name(e));
    return card;
}

// Enabling sets one input and clears the others; disabling touches just the one named. With "Mic"
// and "Line", enabling "Line" turns "Mic" off, while disabling "Line" leaves "Mic" as it is.
HRESULT AlsaSoundCard::SetInputEnabled(const std::string& input, bool enable) {
    if (std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end()) return media::VFW_E_NOT_FOUND;
    AlsaMixerHandle mixer(control_);
    if (!mixer.ok()) return media::E_FAIL;
    for (const std::string& other : inputs_) {
        if (other != input && !enable) continue;
        snd_mixer_elem_t* e = mixer.find(other);
        if (!e || snd_mixer_selem_set_capture_switch_all(e, other == input && enable ? 1 : 0) < 0)
            return media::E_FAIL;
    }
    return media::S_OK;
}

HRESULT AlsaSoundCard::InputEnabled(const std::string& input, bool* enabled) {
    if (!enabled) return media::E_POINTER;
    if (std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end()) return media::VFW_E_NOT_FOUND;
    AlsaMixerHandle mixer(control_);
    snd_mixer_elem_t* e = mixer.find(input);
    int on = 0;
    // The first channel speaks for the input, since SetInputEnabled switches all channels
    // together. A mixer that did not open finds no element and so fails here as well.
    if (!e || snd_mixer_selem_get_capture_switch(e, AlsaChannels(e, true).front(), &on) < 0)
        return media::E_FAIL;
    *enabled = on != 0;
    return media::S_OK;
}

HRESULT AlsaSoundCard::BuildAudioCapture(GstBin* bin) {
    const std::string f = AlsaStreamFactory();
    GstElement* source = gst_element_factory_make(f.c_str(), nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    if (!source || !convert || !resample || !format) {
        // New elements carry a floating reference. Sinking it first makes it an ordinary one, so
        // the unref frees the element.
        for (GstElement* e : {source, convert, resample, format})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return media::REGDB_E_CLASSNOTREG;
    }
    // The device property is set for alsasrc alone. Another source is made live where it has that
    // property, so that it delivers at the pace of a real device.
    if (f == "alsasrc")
        g_object_set(source, "device", pcm_.c_str(), nullptr);
    else if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "is-live"))
        g_object_set(source, "is-live", TRUE, nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                                        G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, kCaptureRate,
                                        "channels", G_TYPE_INT, 2, nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // From here the bin owns the four elements, so the failure paths below do not release them.
    gst_bin_add_many(bin, source, convert, resample, format, nullptr);
    if (!gst_element_link_many(source, convert, resample, format, nullptr)) return media::E_FAIL;
    GstPad* target = gst_element_get_static_pad(format, "src");
    GstPad* ghost = gst_ghost_pad_new("capture", target);
    gst_object_unref(target);
    // Name and category are set before the pad is added, so whoever reacts to the new pad finds
    // them in place.
    media::SetPinName(ghost, kAudioCapturePinName);
    media::SetPinCategory(ghost, media::PIN_CATEGORY_CAPTURE);
    return gst_element_add_pad(GST_ELEMENT(bin), ghost) ? media::S_OK : media::E_FAIL;
}

// Control goes through "hw:N" but recording through "plughw:N", where ALSA converts formats the
// hardware lacks. Cards that cannot be opened are left out.
std::vector<std::shared_ptr<AlsaSoundCard>> AlsaSoundCards() {
    std::vector<std::shared_ptr<AlsaSoundCard>> out;
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0)
        if (canRecord(card))
            if (auto c = AlsaSoundCard::Open("hw:" + std::to_string(card), "plughw:" + std::to_string(card)))
                out.push_back(c);
    return out;
}

}  // namespace devices
