#pragma once
// What the simulated card's live sources share: buffers rendered at their own times (only while
// live), and a latency of one buffer with no upper bound.

#include <gst/base/gstbasesrc.h>

namespace devices {

inline void LiveSourceTimes(GstBaseSrc* src, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
    *start = GST_CLOCK_TIME_NONE;
    *end = GST_CLOCK_TIME_NONE;
    if (gst_base_src_is_live(src) && GST_BUFFER_PTS_IS_VALID(buffer)) {
        *start = GST_BUFFER_PTS(buffer);
        *end = *start + GST_BUFFER_DURATION(buffer);
    }
}

// True when the query was the latency query and is answered.
inline bool AnswerLiveLatency(GstQuery* query, GstClockTime buffer) {
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return false;
    gst_query_set_latency(query, TRUE, buffer, GST_CLOCK_TIME_NONE);
    return true;
}

}  // namespace devices
