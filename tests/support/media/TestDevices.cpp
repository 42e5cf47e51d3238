/*
 * Registers four devices, each as a callback that fills in a DeviceInstance when it is called. The
 * two capture devices supply a GStreamer element plus an analog input pin, and report the class as
 * not registered if the element cannot be made. The tuner and crossbar list analog pins only and
 * set no element.
 */
#include "TestDevices.h"

#include "Devices.h"
#include "MediaType.h"
#include "PinMetadata.h"

namespace testsupport {

using media::AnalogPin;
using media::DeviceCategory;
using media::DeviceInstance;
using media::MEDIATYPE_AnalogAudio;
using media::MEDIATYPE_AnalogVideo;
using media::PINDIR_INPUT;
using media::PINDIR_OUTPUT;

void RegisterTestDevices() {
    media::RegisterDevice(DeviceCategory::VideoCapture, kTestVideoCapture, [](DeviceInstance* d) {
        d->element = gst_element_factory_make("tvstestvideosrc", nullptr);
        d->analogPins = {{"Analog Video In", PINDIR_INPUT, MEDIATYPE_AnalogVideo}};
        return d->element ? media::S_OK : media::REGDB_E_CLASSNOTREG;
    });
    media::RegisterDevice(DeviceCategory::AudioCapture, kTestAudioCapture, [](DeviceInstance* d) {
        GError* error = nullptr;
        // TRUE turns the bin's unlinked pad into a ghost pad, the "src" fetched below. 441 samples
        // at 44100 Hz make buffers of 10 ms.
        GstElement* bin = gst_parse_bin_from_description(
            "audiotestsrc is-live=true samplesperbuffer=441 ! "
            "capsfilter caps=\"audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved\"",
            TRUE, &error);
        // The parser can set an error and still return a bin, so the error is only freed and the
        // bin decides the result.
        if (error) g_error_free(error);
        if (!bin) return media::REGDB_E_CLASSNOTREG;
        GstPad* pad = gst_element_get_static_pad(bin, "src");
        media::SetPinName(pad, "Capture");
        media::SetPinCategory(pad, media::PIN_CATEGORY_CAPTURE);
        // Drops the reference that gst_element_get_static_pad returned; the bin keeps its own.
        gst_object_unref(pad);
        d->element = bin;
        d->analogPins = {{"Line In", PINDIR_INPUT, MEDIATYPE_AnalogAudio}};
        return media::S_OK;
    });
    media::RegisterDevice(DeviceCategory::TvTuner, kTestTuner, [](DeviceInstance* d) {
        d->analogPins = {{"Analog Video", PINDIR_OUTPUT, MEDIATYPE_AnalogVideo},
                         {"Analog Audio", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio}};
        return media::S_OK;
    });
    media::RegisterDevice(DeviceCategory::Crossbar, kTestCrossbar, [](DeviceInstance* d) {
        d->analogPins = {{"0: Video Tuner In", PINDIR_INPUT, MEDIATYPE_AnalogVideo},
                         {"1: Video Composite In", PINDIR_INPUT, MEDIATYPE_AnalogVideo},
                         {"2: Audio Tuner In", PINDIR_INPUT, MEDIATYPE_AnalogAudio},
                         {"0: Video Decoder Out", PINDIR_OUTPUT, MEDIATYPE_AnalogVideo},
                         {"1: Audio Decoder Out", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio}};
        return media::S_OK;
    });
}

}  // namespace testsupport
