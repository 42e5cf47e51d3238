/*
 * Lets a test pose as a crossbar driver: the test sets pins, refusals and current routes, and the
 * code under test meets them through IAMCrossbar. Install registers a GStreamer element type once
 * and resets one process-wide instance. Elements of that type hold no state and hand out that same
 * instance, so a reference kept by the test sees what was routed through any of them. A mutex
 * guards the shared state, as calls may come from different threads.
 */
#include "ScriptedCrossbar.h"

#include <gst/gst.h>

#include "Devices.h"
#include "Interface.h"

namespace testsupport {
namespace {

struct TvsScriptedCrossbar {
    GstElement parent;
};
struct TvsScriptedCrossbarClass {
    GstElementClass parent_class;
};

ScriptedCrossbar& instance() {
    static ScriptedCrossbar* crossbar = new ScriptedCrossbar;  // outlives every element
    return *crossbar;
}

// The element passed in is ignored, so two elements made at the same time share pins, routes and
// log.
media::Interface* scriptedCrossbar(GObject*) {
    return &instance();
}

G_DEFINE_TYPE_WITH_CODE(TvsScriptedCrossbar, tvs_scripted_crossbar, GST_TYPE_ELEMENT,
                        media::ImplementInterface(g_define_type_id, ScriptedCrossbar::IID, scriptedCrossbar))
void tvs_scripted_crossbar_init(TvsScriptedCrossbar*) {}
void tvs_scripted_crossbar_class_init(TvsScriptedCrossbarClass* klass) {
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Scripted crossbar", "Source/Analog",
                                          "A crossbar of a test's layout", "tvsuite");
}

}  // namespace

ScriptedCrossbar& ScriptedCrossbar::Install(std::vector<devices::PhysicalConnectorType> inputs,
                                            std::vector<devices::PhysicalConnectorType> outputs) {
    // A static initialiser runs once, even with concurrent callers, so later calls change only the
    // layout and do not register the name twice.
    static const bool registered = [] {
        media::RegisterDevice(
            media::DeviceCategory::Crossbar, kScriptedCrossbar, [](media::DeviceInstance* out) {
                out->element = GST_ELEMENT(g_object_new(tvs_scripted_crossbar_get_type(), nullptr));
                return media::S_OK;
            });
        return true;
    }();
    (void)registered;
    ScriptedCrossbar& c = instance();
    std::lock_guard lock(c.mutex_);
    c.inputs_ = std::move(inputs);
    c.outputs_ = std::move(outputs);
    // Refusals and routes of an earlier test would otherwise leak into this one.
    c.refused_.clear();
    c.routes_.clear();
    // One entry per output, where -1 means nothing is routed there. Route and get_IsRoutedTo index
    // this vector, so its size must match outputs_.
    c.routed_.assign(c.outputs_.size(), -1);
    return c;
}

std::vector<std::pair<int32_t, int32_t>> ScriptedCrossbar::Routes() const {
    std::lock_guard lock(mutex_);
    return routes_;
}

void ScriptedCrossbar::ClearRoutes() {
    std::lock_guard lock(mutex_);
    routes_.clear();
}

void ScriptedCrossbar::RefuseRoutesTo(int32_t input) {
    std::lock_guard lock(mutex_);
    refused_.insert(input);
}

void ScriptedCrossbar::SetRouted(int32_t output, int32_t input) {
    std::lock_guard lock(mutex_);
    // at() throws for an output outside the layout; a negative one becomes a huge index and throws
    // as well.
    routed_.at(static_cast<size_t>(output)) = input;
}

devices::HRESULT ScriptedCrossbar::get_PinCounts(int32_t* outputs, int32_t* inputs) {
    std::lock_guard lock(mutex_);
    *outputs = static_cast<int32_t>(outputs_.size());
    *inputs = static_cast<int32_t>(inputs_.size());
    return media::S_OK;
}

devices::HRESULT ScriptedCrossbar::CanRoute(int32_t, int32_t input) {
    std::lock_guard lock(mutex_);
    // S_FALSE is a success code, so a caller must compare with S_OK to notice the refusal. Pin
    // ranges are not checked here, only in Route.
    return refused_.count(input) ? media::S_FALSE : media::S_OK;
}

devices::HRESULT ScriptedCrossbar::Route(int32_t output, int32_t input) {
    std::lock_guard lock(mutex_);
    // An index outside the pins is what a crossbar driver refuses.
    if (output < 0 || output >= int32_t(outputs_.size()) || input < -1 || input >= int32_t(inputs_.size()) ||
        refused_.count(input))
        return media::E_INVALIDARG;
    // Input -1 gets this far and is logged as a route too; it disconnects the output. A refused
    // call changes neither the log nor the current route.
    routes_.emplace_back(output, input);
    routed_[static_cast<size_t>(output)] = input;
    return media::S_OK;
}

devices::HRESULT ScriptedCrossbar::get_IsRoutedTo(int32_t output, int32_t* input) {
    std::lock_guard lock(mutex_);
    if (output < 0 || output >= int32_t(routed_.size())) return media::E_INVALIDARG;
    *input = routed_[static_cast<size_t>(output)];
    return media::S_OK;
}

devices::HRESULT ScriptedCrossbar::get_CrossbarPinInfo(devices::BOOL isInput, int32_t index, int32_t* related,
                                                       devices::PhysicalConnectorType* type) {
    std::lock_guard lock(mutex_);
    const auto& pins = isInput ? inputs_ : outputs_;
    // An unreadable pin fails like an index outside the layout, and in both cases the caller's
    // variables stay untouched.
    if (index < 0 || index >= int32_t(pins.size()) || pins[static_cast<size_t>(index)] == kUnreadable)
        return media::E_FAIL;
    *type = pins[static_cast<size_t>(index)];
    *related = 0;
    return media::S_OK;
}

}  // namespace testsupport
