#pragma once
// GStreamer for this process: initialised once, with our plug-ins found. Every graph calls it.

#include "HResult.h"

namespace media {

// gst_init once per process; then the plug-in files named in TVS_GST_PLUGIN_FILES (':'-separated,
// used by sanitizer builds, whose plug-ins the forked scanner cannot load) are loaded into this
// process, and the installed plug-in folder is scanned when it exists. The build's own folder comes
// from GST_PLUGIN_PATH, which CTest and the programs set. E_FAIL when GStreamer cannot start or a
// named plug-in does not load.
HRESULT InitializeMedia();

}  // namespace media
