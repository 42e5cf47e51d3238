// The tvstestelements plug-in: test sources for the media tests.

#include "TestElements.h"

namespace {
gboolean pluginInit(GstPlugin* plugin) {
    return testsupport::RegisterTestVideoSource(plugin) && testsupport::RegisterTestByteSource(plugin);
}
}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tvstestelements, "Test sources of the TV suite",
                  pluginInit, "1.0", "LGPL", PACKAGE, "tvsuite")
