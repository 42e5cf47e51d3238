#pragma once
// DirectShow's RGB24 travels as BGR with its row order in the caps ("bottom-up" for a positive
// height); a structure that may be either gets both, bottom-up first.

#include <gst/gst.h>

namespace devices {

inline void SetEitherRowOrder(GstStructure* s) {
    GValue list = G_VALUE_INIT, v = G_VALUE_INIT;
    gst_value_list_init(&list, 2);
    g_value_init(&v, G_TYPE_STRING);
    g_value_set_string(&v, "bottom-up");
    gst_value_list_append_value(&list, &v);
    g_value_set_string(&v, "top-down");
    gst_value_list_append_value(&list, &v);
    g_value_unset(&v);
    gst_structure_take_value(s, "row-order", &list);
}

}  // namespace devices
