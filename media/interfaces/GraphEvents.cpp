/*
 * Carries event codes and HRESULTs across the GStreamer bus inside named structures.
 * RaiseGraphEvent packs a code and two parameters into an element message, which ParseGraphEvent
 * recognises by its structure name. ErrorDetails packs an HRESULT that ErrorHResult reads back
 * from an error message. Field names and types must stay the same on the writing and the reading
 * side.
 */
#include "GraphEvents.h"

namespace media {
namespace {
constexpr const char* kEventName = "tvs-graph-event";
constexpr const char* kDetailsName = "tvs-error-details";
}  // namespace

void RaiseGraphEvent(GstElement* element, int32_t code, int64_t param1, int64_t param2) {
    GstStructure* s = gst_structure_new(kEventName, "code", G_TYPE_INT, code, "param1", G_TYPE_INT64,
                                        static_cast<gint64>(param1), "param2", G_TYPE_INT64,
                                        static_cast<gint64>(param2), nullptr);
    // The new message takes over the structure and the post takes over the message, so neither is
    // freed here.
    gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), s));
}

bool ParseGraphEvent(GstMessage* message, int32_t* code, int64_t* param1, int64_t* param2) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return false;
    const GstStructure* s = gst_message_get_structure(message);
    if (!s || !gst_structure_has_name(s, kEventName)) return false;
    gint c = 0;
    // The getters leave their target alone when a field is missing or has another type, so such a
    // field reads as 0 and the parse still succeeds.
    gint64 p1 = 0, p2 = 0;
    gst_structure_get_int(s, "code", &c);
    gst_structure_get_int64(s, "param1", &p1);
    gst_structure_get_int64(s, "param2", &p2);
    *code = c;
    *param1 = p1;
    *param2 = p2;
    return true;
}

GstStructure* ErrorDetails(HRESULT hr) {
    return gst_structure_new(kDetailsName, "hresult", G_TYPE_INT, static_cast<gint>(hr), nullptr);
}

HRESULT ErrorHResult(GstMessage* error) {
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(error, &details);
    gint hr = 0;
    // The details still belong to the message and are not freed, unlike err below, which is a
    // copy.
    if (details && gst_structure_get_int(details, "hresult", &hr)) return static_cast<HRESULT>(hr);
    GError* err = nullptr;
    gst_message_parse_error(error, &err, nullptr);
    // Stays E_FAIL for errors of other domains and for resource codes not tested below.
    HRESULT result = E_FAIL;
    if (err && err->domain == GST_RESOURCE_ERROR) {
        if (err->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT) result = HRESULT_DISK_FULL;
        if (err->code == GST_RESOURCE_ERROR_NOT_FOUND) result = HRESULT_PATH_NOT_FOUND;
        if (err->code == GST_RESOURCE_ERROR_OPEN_WRITE || err->code == GST_RESOURCE_ERROR_OPEN_READ_WRITE)
            result = E_ACCESSDENIED;
    }
    if (err) g_error_free(err);
    return result;
}

}  // namespace media
