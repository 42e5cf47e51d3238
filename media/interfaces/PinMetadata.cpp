/*
 * Stores a name and a category on a pad as GObject data under two quarks, so each value is owned
 * by the pad and freed with it or when replaced.
 */
#include "PinMetadata.h"

namespace media {
namespace {

GQuark nameQuark() {
    static GQuark q = g_quark_from_static_string("tvs-pin-name");
    return q;
}
GQuark categoryQuark() {
    static GQuark q = g_quark_from_static_string("tvs-pin-category");
    return q;
}

}  // namespace

// The pad keeps its own copy, so the caller's string may go away afterwards.
void SetPinName(GstPad* pad, const char* name) {
    g_object_set_qdata_full(G_OBJECT(pad), nameQuark(), g_strdup(name), g_free);
}

std::string PinName(GstPad* pad) {
    if (auto* name = static_cast<const char*>(g_object_get_qdata(G_OBJECT(pad), nameQuark()))) return name;
    // gst_pad_get_name returns a new string, which has to be freed once copied.
    gchar* own = gst_pad_get_name(pad);
    std::string result = own ? own : "";
    g_free(own);
    return result;
}

void SetPinCategory(GstPad* pad, const GUID& category) {
    g_object_set_qdata_full(G_OBJECT(pad), categoryQuark(), new GUID(category),
                            [](gpointer p) { delete static_cast<GUID*>(p); });
}

GUID PinCategory(GstPad* pad) {
    if (auto* g = static_cast<const GUID*>(g_object_get_qdata(G_OBJECT(pad), categoryQuark()))) return *g;
    return GUID_NULL;
}

}  // namespace media
