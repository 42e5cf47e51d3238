/*
 * Brings up GStreamer on the first call, loads the plug-in files listed in the environment and
 * keeps one result for all later calls.
 */
#include "MediaSystem.h"

#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace media {

HRESULT InitializeMedia() {
    static std::once_flag once;
    static HRESULT result = S_OK;
    // Concurrent callers block here until the first has finished, so each reads the final result.
    // A failure is remembered and not retried.
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            std::fprintf(stderr, "media: GStreamer does not start: %s\n", error ? error->message : "?");
            if (error) g_error_free(error);
            result = E_FAIL;
            return;
        }
        if (const char* files = std::getenv("TVS_GST_PLUGIN_FILES")) {
            std::string list = files;
            size_t at = 0;
            while (at < list.size()) {
                size_t end = list.find(':', at);
                // The last name has no colon after it and runs to the end. For "a.so::b.so" the
                // pieces are "a.so", an empty one that is skipped, and "b.so".
                if (end == std::string::npos) end = list.size();
                std::string file = list.substr(at, end - at);
                at = end + 1;
                if (file.empty()) continue;
                GError* loadError = nullptr;
                GstPlugin* plugin = gst_plugin_load_file(file.c_str(), &loadError);
                if (!plugin) {
                    std::fprintf(stderr, "media: plug-in %s does not load: %s\n", file.c_str(),
                                 loadError ? loadError->message : "?");
                    // The loop goes on after a failure, so each file that does not load is
                    // reported.
                    result = E_FAIL;
                } else {
                    // Drops only the reference the load returned; the registry holds its own.
                    gst_object_unref(plugin);
                }
                if (loadError) g_error_free(loadError);
            }
        }
#ifdef TVS_GST_INSTALL_PLUGIN_DIR
        if (g_file_test(TVS_GST_INSTALL_PLUGIN_DIR, G_FILE_TEST_IS_DIR))
            gst_registry_scan_path(gst_registry_get(), TVS_GST_INSTALL_PLUGIN_DIR);
#endif
    });
    return result;
}

}  // namespace media
