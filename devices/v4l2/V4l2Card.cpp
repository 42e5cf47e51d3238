/*
 * Drives an analog TV capture card through V4L2 ioctls on one control descriptor and builds the
 * GStreamer elements for its pictures. V4l2Cards probes the device nodes; Open accepts a node,
 * reads its tuner abilities and inputs once, and hands the descriptor to the card, whose
 * destructor closes it. The tuning, sound, route and picture methods then translate crossbar and
 * property values into V4L2 ones and issue ioctls on that descriptor. BuildVideoCapture does not
 * use the descriptor: it configures a separate source element and feeds a capture and a preview
 * branch from it.
 */
#include "V4l2Card.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "MediaType.h"
#include "PinMetadata.h"
#include "RowOrder.h"
#include "SimulatedVideoSource.h"
#include "V4l2SystemCalls.h"

namespace devices {
namespace {

constexpr uint32_t kIntermediateUnits = kTunerIntermediateKHz * 16 / 1000;  // 940 at 62.5 kHz
constexpr int kMaxDevices = 16;

// The V4L2 control of each picture property (colour enable is the colour killer, inverted).
constexpr uint32_t kProcAmpControls[kVideoProcAmpProperties] = {
    V4L2_CID_BRIGHTNESS,
    V4L2_CID_CONTRAST,
    V4L2_CID_HUE,
    V4L2_CID_SATURATION,
    V4L2_CID_SHARPNESS,
    V4L2_CID_GAMMA,
    V4L2_CID_COLOR_KILLER,
    V4L2_CID_WHITE_BALANCE_TEMPERATURE,
    V4L2_CID_BACKLIGHT_COMPENSATION,
    V4L2_CID_GAIN,
};

// Driver names sit in fixed arrays: the text ends at the first NUL or, without one, at the array's
// size.
std::string cString(const uint8_t* bytes, size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes),
                       strnlen(reinterpret_cast<const char*>(bytes), size));
}

// Ignores case. A text shorter than the word skips the loop, because i + n already exceeds its
// size.
bool contains(const std::string& text, const char* word) {
    const size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, word, n) == 0) return true;
    return false;
}

}  // namespace

V4l2Card::V4l2Card(std::string name, std::string path, const V4l2SystemCalls& calls, int fd)
    : Card(std::move(name)), path_(std::move(path)), calls_(calls), fd_(fd) {}

V4l2Card::~V4l2Card() {
    calls_.close(fd_);
}

int V4l2Card::ioctl(unsigned long request, void* argument) const {
    return calls_.ioctl(fd_, request, argument);
}

// Until the card object exists, each failing path must close the descriptor itself; afterwards the
// destructor does it.
std::shared_ptr<V4l2Card> V4l2Card::Open(const std::string& path, const std::vector<std::string>& taken) {
    // One copy of the table serves the probing and the card's whole life, so a table installed
    // later cannot receive a descriptor it did not open.
    const V4l2SystemCalls calls = CurrentV4l2SystemCalls();
    const int fd = calls.open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return nullptr;
    v4l2_capability cap{};
    if (calls.ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
        calls.close(fd);
        return nullptr;
    }
    // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole physical device and device_caps
    // just this node, so a sibling node is not mistaken for the capture node.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    v4l2_tuner tuner{};
    tuner.index = 0;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_TUNER) ||
        calls.ioctl(fd, VIDIOC_G_TUNER, &tuner) != 0 || tuner.type != V4L2_TUNER_ANALOG_TV) {
        calls.close(fd);
        return nullptr;
    }
    std::string name = cString(cap.card, sizeof cap.card);
    // The suffix goes on the plain card name each time: with "X" and "X #2" taken, the third card
    // becomes "X #3", not "X #2 #3".
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = cString(cap.card, sizeof cap.card) + " #" + std::to_string(n);
    std::shared_ptr<V4l2Card> card(new V4l2Card(name, path, calls, fd));
    card->lowUnits_ = tuner.capability & V4L2_TUNER_CAP_LOW;
    card->supportedModes_ = AMTVAUDIO_MODE_MONO;
    if (tuner.capability & V4L2_TUNER_CAP_STEREO) card->supportedModes_ |= AMTVAUDIO_MODE_STEREO;
    // The language modes need both channels; a tuner that offers one of them gets none of the
    // three modes.
    if ((tuner.capability & V4L2_TUNER_CAP_LANG1) && (tuner.capability & V4L2_TUNER_CAP_LANG2))
        card->supportedModes_ |= AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_LANG_C;
    // Enumeration stops at the first index the driver refuses. The type decides before the name,
    // and the first match of a kind is kept: with composite inputs at 1 and 2, the slot stays at
    // 1. Kinds not found stay at -1, which applyVideoRoute checks.
    for (uint32_t i = 0; i < 16; ++i) {
        v4l2_input input{};
        input.index = i;
        if (calls.ioctl(fd, VIDIOC_ENUMINPUT, &input) != 0) break;
        const std::string name = cString(input.name, sizeof input.name);
        int32_t* slot = nullptr;
        if (input.type == V4L2_INPUT_TYPE_TUNER)
            slot = &card->inputs_[kCrossbarVideoTuner];
        else if (contains(name, "s-video") || contains(name, "svideo"))
            slot = &card->inputs_[kCrossbarVideoSVideo];
        else if (contains(name, "composite"))
            slot = &card->inputs_[kCrossbarVideoComposite];
        if (slot && *slot < 0) *slot = static_cast<int32_t>(i);
    }
    return card;
}

bool V4l2Card::setFrequency(uint32_t units) {
    v4l2_frequency f{};
    f.tuner = 0;
    f.type = V4L2_TUNER_ANALOG_TV;
    f.frequency = lowUnits_ ? units * 1000 : units;
    return ioctl(VIDIOC_S_FREQUENCY, &f) == 0;
}

HRESULT V4l2Card::applyCarrier(uint32_t carrierKHz) {
    // Multiplying before dividing keeps the fraction of a MHz: 91250 kHz gives 1460. Any remainder
    // below 62.5 kHz is cut off.
    if (!setFrequency(carrierKHz * 16 / 1000)) return media::E_FAIL;
    // S_FALSE means the driver took the frequency but reports no signal at this moment.
    return signal() > 0 ? media::S_OK : media::S_FALSE;
}

bool V4l2Card::applyDivider(uint32_t divider, uint32_t) {
    // The driver picks the band itself; the divider holds the intermediate frequency.
    return divider > kIntermediateUnits && setFrequency(divider - kIntermediateUnits);
}

// A failed query reads as 0, the same as no signal.
int32_t V4l2Card::signal() {
    v4l2_tuner t{};
    t.index = 0;
    if (ioctl(VIDIOC_G_TUNER, &t) != 0) return 0;
    return t.signal > 0 ? static_cast<int32_t>(t.signal) : 0;
}

std::chrono::milliseconds V4l2Card::lockTime() const {
    return std::chrono::milliseconds(200);
}

// Reports what is being received now, unlike supportedModes_, which holds what the tuner can do.
// Languages are tested before stereo, so a broadcast flagged as both is reported as bilingual.
int32_t V4l2Card::availableModes() {
    v4l2_tuner t{};
    t.index = 0;
    if (ioctl(VIDIOC_G_TUNER, &t) != 0 || t.signal == 0) return AMTVAUDIO_MODE_MONO;
    if (t.rxsubchans & (V4L2_TUNER_SUB_LANG1 | V4L2_TUNER_SUB_LANG2))
        return AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_LANG_C;
    if (t.rxsubchans & V4L2_TUNER_SUB_STEREO) return AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO;
    return AMTVAUDIO_MODE_MONO;
}

HRESULT V4l2Card::applyAudioMode(int32_t mode) {
    v4l2_tuner t{};
    t.index = 0;
    // The current tuner state is read first because VIDIOC_S_TUNER takes the whole structure; just
    // audmode is replaced.
    if (ioctl(VIDIOC_G_TUNER, &t) != 0) return media::E_FAIL;
    // A language decides before mono or stereo.
    if (mode & AMTVAUDIO_MODE_LANG_A)
        t.audmode = V4L2_TUNER_MODE_LANG1;
    else if (mode & AMTVAUDIO_MODE_LANG_B)
        t.audmode = V4L2_TUNER_MODE_LANG2;
    else if (mode & AMTVAUDIO_MODE_LANG_C)
        t.audmode = V4L2_TUNER_MODE_LANG1_LANG2;
    else if (mode & AMTVAUDIO_MODE_STEREO)
        t.audmode = V4L2_TUNER_MODE_STEREO;
    else
        t.audmode = V4L2_TUNER_MODE_MONO;
    return ioctl(VIDIOC_S_TUNER, &t) == 0 ? media::S_OK : media::E_FAIL;
}

HRESULT V4l2Card::applyVideoRoute(int32_t input) {
    if (input == kCrossbarNone) return media::S_OK;  // the card always decodes one of its inputs
    // Past the check for no input, the value indexes inputs_ directly, so it must be one of the
    // crossbar's video constants.
    int index = inputs_[input];
    if (index < 0) return media::E_FAIL;  // the card has no such input
    return ioctl(VIDIOC_S_INPUT, &index) == 0 ? media::S_OK : media::E_FAIL;
}

HRESULT V4l2Card::applyAudioRoute(int32_t input) {
    // The sound follows the video input; the route to no input is the card's mute.
    v4l2_control c{};
    c.id = V4L2_CID_AUDIO_MUTE;
    // Any real input unmutes; which one it is makes no difference here.
    c.value = input == kCrossbarNone ? 1 : 0;
    return ioctl(VIDIOC_S_CTRL, &c) == 0 ? media::S_OK : media::E_FAIL;
}

// The argument is ignored: whichever format is asked for, the same standard is set.
HRESULT V4l2Card::applyTVFormat(int32_t) {
    // NTSC-M as broadcast in Japan (country 81): black at blanking level.
    v4l2_std_id std = V4L2_STD_NTSC_M_JP;
    return ioctl(VIDIOC_S_STD, &std) == 0 ? media::S_OK : media::E_FAIL;
}

// A control the driver lists as disabled counts as absent. The structure is cleared first so that
// no stale field reaches the driver.
bool V4l2Card::queryControl(uint32_t id, v4l2_queryctrl* out) const {
    std::memset(out, 0, sizeof *out);
    out->id = id;
    return ioctl(VIDIOC_QUERYCTRL, out) == 0 && !(out->flags & V4L2_CTRL_FLAG_DISABLED);
}

// The property indexes kProcAmpControls, so it must be below kVideoProcAmpProperties. A step of 0
// from the driver is reported as 1.
HRESULT V4l2Card::procAmpRange(int32_t property, ProcAmpRange* range) {
    v4l2_queryctrl q;
    if (!queryControl(kProcAmpControls[property], &q)) return E_PROP_ID_UNSUPPORTED;
    // The killer is on when colour is off, so its default is inverted: a killer default of 0 is
    // reported as colour enabled, 1.
    if (property == VideoProcAmp_ColorEnable) {
        *range = {0, 1, 1, q.default_value ? 0 : 1};
        return media::S_OK;
    }
    *range = {q.minimum, q.maximum, q.step > 0 ? q.step : 1, q.default_value};
    return media::S_OK;
}

HRESULT V4l2Card::applyProcAmp(int32_t property, int32_t value) {
    v4l2_control c{};
    c.id = kProcAmpControls[property];
    // Any nonzero colour enable writes 0 to the killer, and 0 writes 1; readProcAmp inverts the
    // same way.
    c.value = property == VideoProcAmp_ColorEnable ? !value : value;
    return ioctl(VIDIOC_S_CTRL, &c) == 0 ? media::S_OK : media::E_FAIL;
}

HRESULT V4l2Card::readProcAmp(int32_t property, int32_t* value) {
    v4l2_queryctrl q;
    // Asking first separates a control the card lacks from one that exists but fails to read.
    if (!queryControl(kProcAmpControls[property], &q)) return E_PROP_ID_UNSUPPORTED;
    v4l2_control c{};
    c.id = kProcAmpControls[property];
    if (ioctl(VIDIOC_G_CTRL, &c) != 0) return media::E_FAIL;
    *value = property == VideoProcAmp_ColorEnable ? !c.value : c.value;
    return media::S_OK;
}

namespace {

// queue ! videoconvert ! videoscale ! videorate ! row order ! the pin's formats, from a tee pad.
bool addBranch(GstBin* bin, GstElement* tee, const char* padName, const char* pinName,
               const media::GUID& category, bool leaky) {
    // A tee pushes to its pads one after another on the source's thread; the queue gives each
    // branch a thread of its own, so neither waits for the other's conversion.
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* rate = gst_element_factory_make("videorate", nullptr);
    GstElement* order = MakeRowOrderElement();
    GstElement* formats = gst_element_factory_make("capsfilter", nullptr);
    if (!queue || !convert || !scale || !rate || !order || !formats) return false;
    // In GStreamer, leaky 2 is "downstream": a full queue drops its oldest buffer instead of
    // blocking the tee.
    if (leaky) g_object_set(queue, "leaky", 2, "max-size-buffers", 2, nullptr);  // the preview never paces
    GstCaps* caps = CaptureFormatsCaps();
    g_object_set(formats, "caps", caps, nullptr);
    // The capsfilter holds its own reference to the caps, so the local one is released.
    gst_caps_unref(caps);
    // The bin takes ownership here, before linking, which needs the elements under a common
    // parent. A later failure leaves them to the bin.
    gst_bin_add_many(bin, queue, convert, scale, rate, order, formats, nullptr);
    if (!gst_element_link_many(tee, queue, convert, scale, rate, order, formats, nullptr)) return false;
    GstPad* target = gst_element_get_static_pad(formats, "src");
    // The ghost pad exposes the capsfilter's output on the bin, so a peer outside negotiates
    // within the pin's formats.
    GstPad* ghost = gst_ghost_pad_new(padName, target);
    gst_object_unref(target);
    media::SetPinName(ghost, pinName);
    media::SetPinCategory(ghost, category);
    return gst_element_add_pad(GST_ELEMENT(bin), ghost);
}

}  // namespace

HRESULT V4l2Card::BuildVideoCapture(GstBin* bin) {
    const std::string factory = V4l2StreamFactory();
    GstElement* source = gst_element_factory_make(factory.c_str(), nullptr);
    GstElement* tee = gst_element_factory_make("tee", nullptr);
    if (!source || !tee) {
        // An element not yet in a bin has a floating reference; it is sunk first so that the unref
        // releases a real one.
        if (source) gst_object_unref(gst_object_ref_sink(source));
        if (tee) gst_object_unref(gst_object_ref_sink(tee));
        return media::REGDB_E_CLASSNOTREG;
    }
    // The device path is meant for v4l2src alone. Another source is made live where it has that
    // property, so that it delivers in real time as a device does.
    if (factory == "v4l2src")
        g_object_set(source, "device", path_.c_str(), nullptr);
    else if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "is-live"))
        g_object_set(source, "is-live", TRUE, nullptr);
    gst_bin_add_many(bin, source, tee, nullptr);
    // The capture branch blocks when its queue is full, while the preview branch drops buffers.
    if (!gst_element_link(source, tee) ||
        !addBranch(bin, tee, "capture", kCapturePinName, media::PIN_CATEGORY_CAPTURE, false) ||
        !addBranch(bin, tee, "preview", kPreviewPinName, media::PIN_CATEGORY_PREVIEW, true))
        return media::E_FAIL;
    return media::S_OK;
}

std::vector<std::shared_ptr<V4l2Card>> V4l2Cards() {
    std::vector<std::shared_ptr<V4l2Card>> cards;
    std::vector<std::string> names;
    // A node that does not qualify is skipped, not taken as the end of the list. The names
    // collected so far let Open number a second card of the same model.
    for (int i = 0; i < kMaxDevices; ++i)
        if (auto card = V4l2Card::Open("/dev/video" + std::to_string(i), names)) {
            names.push_back(card->Name());
            cards.push_back(card);
        }
    return cards;
}

}  // namespace devices
