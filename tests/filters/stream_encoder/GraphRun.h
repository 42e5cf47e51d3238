#pragma once
// A pipeline with the stream encoder named "e", run to its end of stream: the encoder's bus
// errors with their HRESULTs, and the other elements' errors by name.

#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "GraphEvents.h"

namespace ferrolite::testing {

struct Outcome {
    bool eos = false;
    std::vector<media::HRESULT> errors;  // from the encoder
    std::vector<std::string> otherErrors;
    std::vector<std::pair<int32_t, int64_t>> events;  // graph events raised: code, first parameter
};

inline Outcome runToEnd(const std::string& line, int seconds = 30,
                        const std::function<void(GstElement*)>& prepare = nullptr, int settleMs = 300) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
    Outcome o;
    if (error) {  // a link the caps cannot make
        o.otherErrors.push_back(error->message);
        g_error_free(error);
    }
    if (!pipeline || !o.otherErrors.empty()) {
        if (pipeline) gst_object_unref(pipeline);
        return o;
    }
    if (prepare) prepare(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!o.eos && std::chrono::steady_clock::now() < deadline) {
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, 100 * GST_MSECOND,
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT));
        if (!m) continue;
        int32_t code;
        int64_t param1, param2;
        if (media::ParseGraphEvent(m, &code, &param1, &param2)) o.events.emplace_back(code, param1);
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) o.eos = true;
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
            if (std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(m))) == "e")
                o.errors.push_back(media::ErrorHResult(m));
            else
                o.otherErrors.push_back(GST_OBJECT_NAME(GST_MESSAGE_SRC(m)));
            if (o.errors.size() + o.otherErrors.size() > 3) break;
        }
        gst_message_unref(m);
        if (!o.errors.empty() || !o.otherErrors.empty()) break;
    }
    // Let errors that follow the first one arrive before counting.
    while (GstMessage* m = gst_bus_timed_pop_filtered(bus, settleMs * GST_MSECOND, GST_MESSAGE_ERROR)) {
        if (std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(m))) == "e")
            o.errors.push_back(media::ErrorHResult(m));
        gst_message_unref(m);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return o;
}

}  // namespace ferrolite::testing
