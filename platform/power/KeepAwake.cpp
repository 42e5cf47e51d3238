/*
 * Turns execution-state flags into two independent holds, one on the system bus and one on the
 * session bus, each with a private connection. SetThreadExecutionState compares the flags with
 * what is held and takes or drops only the difference, all under the mutex of one shared Held.
 * While the system hold lasts, a message filter on GDBus's worker thread turns logind's sleep
 * signal into window messages. A hold that fails is undone at once, so the next call that asks for
 * it tries again.
 */
#include "power/KeepAwake.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "messages/MessageQueue.h"
#include "messages/WindowTable.h"
#include "power/PowerBroadcast.h"

namespace platform_impl {
namespace {

using namespace platform;

// Bounds each method call on the bus. These run with Held's mutex locked, so a silent service
// delays other callers too.
constexpr int kCallTimeoutMs = 5000;
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";

// The bus addresses, never autolaunching a session bus.
std::string busAddress(bool system) {
    const char* env = std::getenv(system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS");
    if (env && *env) return env;
    if (system) return "unix:path=/run/dbus/system_bus_socket";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // The socket must exist before its address is given; otherwise the result is empty and
    // connect() reports "no session bus" without trying.
    if (runtime && *runtime == '/' && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0)
        return "unix:path=" + std::string(runtime) + "/bus";
    return "";
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards; null is
// allowed.
std::string takeMessage(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// Our own connection, not the shared one of the process: it is closed again on release.
GDBusConnection* connect(bool system, std::string& problem) {
    const std::string address = busAddress(system);
    if (address.empty()) {
        problem = "no session bus";
        return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) problem = std::string(system ? "no system bus (" : "no session bus (") + takeMessage(error) + ")";
    return c;
}

void postToTopLevel(WPARAM event) {
    // Posted rather than sent, because this runs on the bus worker thread, which should not wait
    // for a window to handle the event.
    for (const auto& w : allWindows())
        if (w->parent == 0 && w->alive.load()) PostMessage(handleOf(w->id), WM_POWERBROADCAST, event, 0);
}

// Between calls a non-null system means the inhibitor descriptor is held, and a non-null session
// means the screen saver accepted the inhibit. Only inside a call can a hold be half built. The
// mutex guards every field.
struct Held {
    std::mutex mutex;
    uint32_t state = ES_CONTINUOUS;
    GDBusConnection* system = nullptr;
    int inhibitorFd = -1;
    guint filter = 0;
    std::string logindOwner;  // unique name of logind when the inhibitor was taken
    GDBusConnection* session = nullptr;
    uint32_t cookie = 0;
    // Compared by full text: the same problem is printed once per process, a different one is
    // printed again.
    std::vector<std::string> said;  // problems said already
    bool exitHook = false;
};
Held& held() {
    // Never destroyed, so releaseAtExit can use it however late it runs.
    static Held* h = new Held;
    return *h;
}

// Runs on the connection's worker thread: only logind's own PrepareForSleep counts.
GDBusMessage* onMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer owner) {
    // Returning the message passes it on to GDBus; null would drop it, replies to our own calls
    // included. Held's mutex must not be taken in this function: a caller may hold it while
    // waiting for a reply that this very thread has to deliver.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL) return message;
    if (g_strcmp0(g_dbus_message_get_interface(message), kLogindManager) != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "PrepareForSleep") != 0)
        return message;
    // The bus stamps a signal with its sender's unique name, such as ":1.5", not the well-known
    // one, hence the comparison with the name looked up beforehand.
    if (g_strcmp0(g_dbus_message_get_sender(message), static_cast<const char*>(owner)) != 0) return message;
    GVariant* body = g_dbus_message_get_body(message);
    // The type is checked first because g_variant_get must not be used on a body of another shape.
    // The body belongs to the message and is not released here.
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(b)"))) return message;
    gboolean sleeping = FALSE;
    g_variant_get(body, "(b)", &sleeping);
    postToTopLevel(sleeping ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC);
    return message;
}

// Gives an empty string on any failure; holdSystem then goes without sleep messages but still asks
// for the inhibitor.
std::string nameOwner(GDBusConnection* c, const char* name) {
    GVariant* r = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetNameOwner",
                                              g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"),
                                              G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (!r) return "";
    const gchar* owner = nullptr;
    // "&s" lends a pointer into r, so the text is copied before r is released.
    g_variant_get(r, "(&s)", &owner);
    std::string text = owner ? owner : "";
    g_variant_unref(r);
    return text;
}

// On false the connection and filter may remain in h; the caller has to run releaseSystem.
bool holdSystem(Held& h, std::string& problem) {
    h.system = connect(true, problem);
    if (!h.system) return false;
    h.logindOwner = nameOwner(h.system, kLogind);
    if (!h.logindOwner.empty()) {
        // Signals from logind only; the filter sees them on the connection's own thread, so no
        // main loop of ours has to run.
        const std::string rule = std::string("type='signal',sender='") + kLogind + "',interface='" +
                                 kLogindManager + "',member='PrepareForSleep'";
        // The filter gets its own copy of the name, freed by g_free when GDBus drops the filter,
        // so the callback needs nothing from Held.
        h.filter = g_dbus_connection_add_filter(h.system, onMessage, g_strdup(h.logindOwner.c_str()), g_free);
        GVariant* r = g_dbus_connection_call_sync(h.system, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "AddMatch",
                                                  g_variant_new("(s)", rule.c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        // The result is not checked: without the match only the sleep messages are lost, not the
        // inhibitor.
        if (r) g_variant_unref(r);
    }
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        h.system, kLogind, "/org/freedesktop/login1", kLogindManager, "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", "Pellix", "Television is being watched or recorded", "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
    if (r) {
        gint32 index = -1;
        // "h" is an index into the descriptor list that came with the reply, not a descriptor,
        // hence the range check below.
        g_variant_get(r, "(h)", &index);
        if (fds && index >= 0 && index < g_unix_fd_list_get_length(fds))
            h.inhibitorFd = g_unix_fd_list_get(fds, index, nullptr);  // a copy; the list closes its own
        g_variant_unref(r);
    }
    if (fds) g_object_unref(fds);
    if (h.inhibitorFd < 0) {
        problem = "no sleep inhibitor from logind (" +
                  (r ? std::string("no descriptor") : takeMessage(error)) + ")";
        return false;
    }
    return true;
}

// Works from any half-built state and may be repeated, since each field is reset to its "none"
// value. The filter goes before the connection it belongs to.
void releaseSystem(Held& h) {
    if (h.inhibitorFd >= 0) ::close(h.inhibitorFd);  // this is what ends logind's inhibitor
    h.inhibitorFd = -1;
    if (h.system) {
        if (h.filter) g_dbus_connection_remove_filter(h.system, h.filter);
        g_dbus_connection_close_sync(h.system, nullptr, nullptr);
        g_object_unref(h.system);
    }
    h.system = nullptr;
    h.filter = 0;
}

// On false the session connection may still be open; the caller has to run releaseDisplay.
bool holdDisplay(Held& h, std::string& problem) {
    h.session = connect(false, problem);
    if (!h.session) return false;
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(
        h.session, kScreenSaver, "/org/freedesktop/ScreenSaver", kScreenSaver, "Inhibit",
        g_variant_new("(ss)", "Pellix", "Television is being watched"), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!r) {
        problem = "no screen saver inhibit (" + takeMessage(error) + ")";
        return false;
    }
    g_variant_get(r, "(u)", &h.cookie);
    g_variant_unref(r);
    return true;
}

void releaseDisplay(Held& h) {
    if (!h.session) return;
    // A cookie of 0 counts as no inhibit taken, as after a failed holdDisplay.
    if (h.cookie) {
        GVariant* r =
            g_dbus_connection_call_sync(h.session, kScreenSaver, "/org/freedesktop/ScreenSaver", kScreenSaver,
                                        "UnInhibit", g_variant_new("(u)", h.cookie), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (r) g_variant_unref(r);
    }
    // The screen saver also lets go of a client's inhibits when its connection goes.
    g_dbus_connection_close_sync(h.session, nullptr, nullptr);
    g_object_unref(h.session);
    h.session = nullptr;
    h.cookie = 0;
}

void releaseAtExit() {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    releaseSystem(h);
    releaseDisplay(h);
    h.state = ES_CONTINUOUS;
}

}  // namespace
}  // namespace platform_impl

namespace platform {

uint32_t SetThreadExecutionState(uint32_t flags) {
    using namespace platform_impl;
    Held& h = held();
    std::lock_guard lock(h.mutex);
    const uint32_t before = h.state;
    // Without ES_CONTINUOUS the call only reports the state and leaves both holds alone.
    if (!(flags & ES_CONTINUOUS)) return before;
    const bool wantSystem = flags & ES_SYSTEM_REQUIRED, wantDisplay = flags & ES_DISPLAY_REQUIRED;
    std::vector<std::string> problems;
    std::string problem;
    // A hold that is already there is kept, not taken twice. From 0x80000003, a call with
    // 0x80000001 drops the display hold, leaves the system one untouched and returns 0x80000003.
    if (!wantSystem) releaseSystem(h);
    if (wantSystem && !h.system) {
        if (!holdSystem(h, problem)) {
            problems.push_back(problem);
            // Clears what the failed attempt left, so h.system is null again and a later call
            // retries.
            releaseSystem(h);
        }
    }
    problem.clear();
    if (!wantDisplay) releaseDisplay(h);
    if (wantDisplay && !h.session) {
        if (!holdDisplay(h, problem)) {
            problems.push_back(problem);
            releaseDisplay(h);
        }
    }
    std::string line;
    for (const auto& p : problems) {
        bool said = false;
        for (const auto& s : h.said)
            said |= s == p;
        if (said) continue;
        h.said.push_back(p);
        line += (line.empty() ? "" : "; ") + p;
    }
    if (!line.empty()) std::fprintf(stderr, "keep awake: %s; going on without it\n", line.c_str());
    // Registered at the first request for a hold, and tried again at a later one if atexit
    // refused.
    if ((wantSystem || wantDisplay) && !h.exitHook) h.exitHook = std::atexit(releaseAtExit) == 0;
    // Records what was asked for, even if a hold failed; other bits are dropped, so 0x80000041 is
    // kept as 0x80000001.
    h.state = flags & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    return before;
}

}  // namespace platform
