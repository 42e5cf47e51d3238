/*
 * Builds the named elements in order, joins them into one line inside the bin, and exposes the two
 * outer pads. The output caps, when given, become a capsfilter at the end of the line, so the
 * "Output" pad is then that filter's. The list must name at least one element.
 */
#include "ChainBin.h"

#include <vector>

#include "PinMetadata.h"

namespace media::playback {

bool BuildChain(GstBin* bin, std::initializer_list<const char*> factories, const char* outputCaps) {
    std::vector<GstElement*> chain;
    for (const char* f : factories) {
        GstElement* e = gst_element_factory_make(f, nullptr);
        if (!e) {
            GST_WARNING_OBJECT(bin, "no element %s", f);
            return false;
        }
        chain.push_back(e);
    }
    if (outputCaps) {
        GstElement* holder = gst_element_factory_make("capsfilter", nullptr);
        GstCaps* caps = gst_caps_from_string(outputCaps);
        g_object_set(holder, "caps", caps, nullptr);
        // The property holds its own reference.
        gst_caps_unref(caps);
        chain.push_back(holder);
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        // Each element joins the bin before it is linked, since linking needs a common parent.
        gst_bin_add(bin, chain[i]);
        if (i > 0) gst_element_link(chain[i - 1], chain[i]);
    }
    GstPad* in = gst_element_get_static_pad(chain.front(), "sink");
    GstPad* out = gst_element_get_static_pad(chain.back(), "src");
    GstPad* input = gst_ghost_pad_new("Input", in);
    GstPad* output = gst_ghost_pad_new("Output", out);
    gst_object_unref(in);
    gst_object_unref(out);
    SetPinName(input, "Input");
    SetPinName(output, "Output");
    gst_element_add_pad(GST_ELEMENT(bin), input);
    gst_element_add_pad(GST_ELEMENT(bin), output);
    return true;
}

}  // namespace media::playback
