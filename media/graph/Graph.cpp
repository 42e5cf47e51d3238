/*
 * Builds a filter graph on one GStreamer pipeline, links its pins, and moves it between stopped,
 * paused and running while reporting errors and completion as events. Before the graph leaves
 * Stopped, prepareRun finds out which filters receive data, parks the rest and closes open
 * outputs; finishRun undoes this. apiMutex_ covers structure and state and is taken again by
 * nested calls, so it has to be recursive. Bus messages arrive on streaming threads while an API
 * call may be waiting with apiMutex_ held, so their path takes eventMutex_ alone; taking apiMutex_
 * there would deadlock.
 */
#include "Graph.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include <cstring>

#include "ClassTable.h"
#include "EventPoster.h"
#include "Faults.h"
#include "GraphEvents.h"
#include "MediaSystem.h"
#include "MediaTypeCaps.h"

GST_DEBUG_CATEGORY_STATIC(tvs_graph_debug);
// GST_WARNING logs to whatever category this macro names, so the category has to be initialised
// before the first warning; Create does that.
#define GST_CAT_DEFAULT tvs_graph_debug

namespace media {
namespace {

bool prefixMatches(const std::string& name, const std::string& prefix) {
    return name.size() >= prefix.size() && strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Drops two references: the bin's, through gst_bin_remove, and the one the caller kept in
// restrict_ or terminator_. An element must be in NULL before its last reference goes, hence the
// state change first.
void removeHelper(GstBin* bin, GstElement* element) {
    gst_element_set_state(element, GST_STATE_NULL);
    gst_bin_remove(bin, element);
    gst_object_unref(element);
}

}  // namespace

HRESULT Graph::Create(std::unique_ptr<Graph>* out) {
    if (!out) return E_POINTER;
    out->reset();
    HRESULT hr = InitializeMedia();
    if (FAILED(hr)) return hr;
    // The category is registered once per process, however many graphs are made, and after
    // InitializeMedia has succeeded.
    static std::once_flag debugOnce;
    std::call_once(debugOnce,
                   [] { GST_DEBUG_CATEGORY_INIT(tvs_graph_debug, "tvsgraph", 0, "filter graph"); });
    std::unique_ptr<Graph> g(new Graph);
    g->pipeline_ = gst_pipeline_new(nullptr);
    if (!g->pipeline_) return E_FAIL;
    // A new pipeline has a floating reference. Sinking it makes the graph the owner, matched by
    // the unref in the destructor.
    gst_object_ref_sink(g->pipeline_);
    // Each sink's end of stream reaches the bus, so the graph decides when every fed sink has ended.
    g_object_set(g->pipeline_, "message-forward", TRUE, nullptr);
    GstBus* bus = gst_element_get_bus(g->pipeline_);
    // The handler gets the bare graph pointer. Moving the unique_ptr to the caller does not move
    // the object, so the pointer stays good until the destructor clears the handler.
    gst_bus_set_sync_handler(bus, &Graph::onBusMessage, g.get(), nullptr);
    gst_object_unref(bus);
    *out = std::move(g);
    return S_OK;
}

Graph::~Graph() {
    // Stopping first lets a recording graph drain while its filters are still linked.
    Stop();
    std::lock_guard lock(apiMutex_);
    while (!filters_.empty())
        RemoveFilter(filters_.back());
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Messages posted after this point must not reach a graph that is being destroyed, even if
    // someone else still holds the bus.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
}

// Appends the first free number to a name already in use: with "Tee" and "Tee 0001" present, a
// further "Tee" becomes "Tee 0002". addFilter relies on this because a bin refuses two children of
// the same name.
std::string Graph::uniqueName(const std::string& name) const {
    auto taken = [&](const std::string& n) {
        for (auto& f : filters_)
            if (f->name_ == n) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int i = 1;; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %04d", i);
        if (!taken(name + suffix)) return name + suffix;
    }
}

HRESULT Graph::AddFilter(REFCLSID clsid, std::shared_ptr<Filter>* out) {
    if (!out) return E_POINTER;
    out->reset();
    const ClassEntry* entry = FindClass(clsid);
    if (!entry) return REGDB_E_CLASSNOTREG;
    if (entry->kind != ClassKind::Filter) return E_INVALIDARG;
    // The fault check comes before the element is made, so a fault leaves nothing to release.
    HRESULT hr = CheckFault(FaultPoint::Load, entry->name);
    if (FAILED(hr)) return hr;
    GstElement* element = gst_element_factory_make(entry->factory, nullptr);
    if (!element) {
        GST_WARNING("no element factory %s (plug-in %s) for %s", entry->factory, entry->plugin, entry->name);
        return REGDB_E_CLASSNOTREG;
    }
    return addFilter(element, entry->name, clsid, {}, out);
}

HRESULT Graph::AddDevice(DeviceCategory category, const std::string& friendlyName,
                         std::shared_ptr<Filter>* out) {
    if (!out) return E_POINTER;
    out->reset();
    HRESULT hr = CheckFault(FaultPoint::Load, friendlyName);
    if (FAILED(hr)) return hr;
    std::string name;
    DeviceInstance device;
    hr = CreateDevice(category, friendlyName, &name, &device);
    if (FAILED(hr)) {
        // CreateDevice can fail after it has made an element. Taking the floating reference and
        // dropping it at once frees that element.
        if (device.element) gst_object_unref(gst_object_ref_sink(device.element));
        return hr;
    }
    return addFilter(device.element, name, GUID_NULL, device.analogPins, out);
}

HRESULT Graph::AddElement(GstElement* element, const std::string& name, std::shared_ptr<Filter>* out) {
    if (!out || !element) return E_POINTER;
    return addFilter(element, name, GUID_NULL, {}, out);
}

// The common end of the three Add calls. A null element is valid and gives a filter with analog
// pins alone. The filter joins filters_ last, so a refused element leaves the list as it was.
HRESULT Graph::addFilter(GstElement* element, const std::string& name, const GUID& clsid,
                         const std::vector<AnalogPin>& analogPins, std::shared_ptr<Filter>* out) {
    std::lock_guard lock(apiMutex_);
    std::shared_ptr<Filter> f(new Filter);
    f->name_ = uniqueName(name);
    f->clsid_ = clsid;
    if (element) {
        // The filter holds this reference beside the pipeline's own, so the element survives
        // RemoveFilter for as long as a caller keeps the filter.
        gst_object_ref_sink(element);
        f->element_ = element;
        gst_object_set_name(GST_OBJECT(element), f->name_.c_str());
        if (!gst_bin_add(GST_BIN(pipeline_), element)) return E_FAIL;
        f->bin_ = GST_BIN(pipeline_);
        std::vector<GstPad*> pads;
        // The pad list is copied with references under the object lock and worked through after it
        // is released. addPad calls into GStreamer, which may take this non-recursive lock itself.
        GST_OBJECT_LOCK(element);
        for (GList* l = element->pads; l; l = l->next)
            pads.push_back(GST_PAD(gst_object_ref(l->data)));
        GST_OBJECT_UNLOCK(element);
        {
            std::lock_guard pinsLock(f->pinsMutex_);
            for (GstPad* pad : pads) {
                f->addPad(pad, f->bin_);
                gst_object_unref(pad);
            }
        }
        f->padAddedHandler_ =
            g_signal_connect(element, "pad-added", G_CALLBACK(&Filter::onPadAdded), f.get());
        // A child added to an active pipeline does not follow its state unasked. The capsfilters
        // are brought up before the element, so that they can accept data when it starts to push.
        if (state_ != GraphState::Stopped) {
            for (auto* pin : f->Pins())
                if (pin->config_) gst_element_sync_state_with_parent(pin->config_->capsfilter_);
            gst_element_sync_state_with_parent(element);
        }
    }
    for (const AnalogPin& a : analogPins) {
        auto pin = std::make_unique<GraphPin>();
        // An analog pin has no pad: pad_ stays null and analogType_ alone marks it as carrying no
        // data.
        pin->owner_ = f.get();
        pin->name_ = a.name;
        pin->direction_ = a.direction;
        pin->analogType_ = a.majortype;
        pin->accept_ = a.accept;
        std::lock_guard pinsLock(f->pinsMutex_);
        f->pins_.push_back(std::move(pin));
    }
    filters_.push_back(f);
    *out = f;
    return S_OK;
}

// Takes a filter out in any state: its records first, then its links and helpers, and the element
// last. Callers that still hold the shared pointer keep a filter with no connections and a null
// bin_.
HRESULT Graph::RemoveFilter(const std::shared_ptr<Filter>& filter) {
    std::lock_guard lock(apiMutex_);
    auto it = std::find(filters_.begin(), filters_.end(), filter);
    if (!filter || it == filters_.end()) return VFW_E_NOT_FOUND;
    // idle_ and the two sink sets hold bare pointers without references, so an element has to be
    // struck from them before it can be freed.
    auto forget = [&](GstElement* e) {
        std::erase(idle_, e);
        std::lock_guard ev(eventMutex_);
        expectedSinks_.erase(e);
        endedSinks_.erase(e);
    };
    if (filter->element_) forget(filter->element_);
    for (auto* pin : filter->Pins()) {
        if (pin->config_) forget(pin->config_->capsfilter_);
        if (pin->terminator_) forget(pin->terminator_);
        if (pin->peer_) disconnectLocked(*pin);
        if (pin->terminator_) {
            gst_pad_unlink(pin->pad_, GST_PAD_PEER(pin->pad_));
            removeHelper(GST_BIN(pipeline_), pin->terminator_);
            pin->terminator_ = nullptr;
        }
        if (pin->config_) {
            // Once outside the bin the capsfilter no longer follows the pipeline, so it is put
            // into NULL here; config_ still holds a reference to it.
            gst_element_set_state(pin->config_->capsfilter_, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(pipeline_), pin->config_->capsfilter_);
        }
    }
    if (filter->element_) {
        gst_element_set_state(filter->element_, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), filter->element_);
        filter->bin_ = nullptr;
    }
    // This stays the last step: the destructor passes filters_.back(), so the parameter can refer
    // to the very entry erased here.
    filters_.erase(it);
    return S_OK;
}

std::vector<std::shared_ptr<Filter>> Graph::Filters() const {
    std::lock_guard lock(apiMutex_);
    return filters_;
}

std::shared_ptr<Filter> Graph::FindFilter(const std::string& name) const {
    std::lock_guard lock(apiMutex_);
    for (auto& f : filters_)
        if (f->name_ == name) return f;
    return nullptr;
}

HRESULT Graph::EnumPins(Filter& filter, std::vector<PinInfo>* out) const {
    if (!out) return E_POINTER;
    std::lock_guard lock(apiMutex_);
    out->clear();
    for (auto* pin : filter.Pins())
        out->push_back(pin->Info());
    return S_OK;
}

// Connected pins are included, so that Connect can tell a pin that is taken from one that does not
// exist. noneResult is the error to return for an empty list: it becomes VFW_E_NO_ACCEPTABLE_TYPES
// once a pin of the right direction has been tested by type, so a filter without such pins still
// gives VFW_E_NOT_FOUND.
std::vector<GraphPin*> Graph::matchingPins(Filter& filter, PinDirection direction, const PinChoice& choice,
                                           HRESULT* noneResult) const {
    std::vector<GraphPin*> out;
    *noneResult = VFW_E_NOT_FOUND;
    for (auto* pin : filter.Pins()) {
        if (pin->direction_ != direction) continue;
        switch (choice.kind) {
            case PinChoice::Kind::Any:
                out.push_back(pin);
                break;
            case PinChoice::Kind::Name:
                // The name is a case-insensitive prefix: "video" picks both "Video 1" and "Video
                // 2", in pin order. FindFilter, by contrast, wants the exact name.
                if (prefixMatches(pin->name_, choice.name)) out.push_back(pin);
                break;
            case PinChoice::Kind::Category:
                if (pin->category_ == choice.category) out.push_back(pin);
                break;
            case PinChoice::Kind::Type: {
                *noneResult = VFW_E_NO_ACCEPTABLE_TYPES;
                bool any = false;
                auto types = pin->Types(&any);
                // A pin that takes any type matches whatever pattern is asked for, even if its
                // list of types is empty.
                bool offered = any;
                for (auto& t : types)
                    offered = offered || MatchesPattern(choice.type, t);
                if (offered) out.push_back(pin);
                break;
            }
        }
    }
    return out;
}

HRESULT Graph::FindPin(Filter& filter, PinDirection direction, const PinChoice& choice,
                       GraphPin** out) const {
    if (!out) return E_POINTER;
    std::lock_guard lock(apiMutex_);
    HRESULT none;
    auto pins = matchingPins(filter, direction, choice, &none);
    *out = pins.empty() ? nullptr : pins.front();
    return pins.empty() ? none : S_OK;
}

HRESULT Graph::FindStreamConfig(Filter& filter, const GUID& category, StreamConfig** out) const {
    if (!out) return E_POINTER;
    GraphPin* pin = nullptr;
    HRESULT hr = FindPin(filter, PINDIR_OUTPUT, PinChoice::ByCategory(category), &pin);
    if (FAILED(hr)) return hr;
    *out = pin->GetStreamConfig();
    // A pin can have the category and still no format holder, since addPad makes one only for an
    // output that is added together with a bin.
    return *out ? S_OK : E_NOINTERFACE;
}

// Tries the free matching pins pair by pair, with the inner loop over the inputs: outputs A, B and
// inputs 1, 2 give A1, A2, B1, B2. The first success ends the search; otherwise the result of the
// last pair is returned.
HRESULT Graph::Connect(Filter& up, const PinChoice& upSpec, Filter& down, const PinChoice& downSpec) {
    std::lock_guard lock(apiMutex_);
    HRESULT hr = CheckFault(FaultPoint::Connect, up.Name());
    if (SUCCEEDED(hr)) hr = CheckFault(FaultPoint::Connect, down.Name());
    if (FAILED(hr)) return hr;
    HRESULT noneUp, noneDown;
    auto outs = matchingPins(up, PINDIR_OUTPUT, upSpec, &noneUp);
    if (outs.empty()) return noneUp;
    auto ins = matchingPins(down, PINDIR_INPUT, downSpec, &noneDown);
    if (ins.empty()) return noneDown;
    std::erase_if(outs, [](GraphPin* p) { return p->peer_ != nullptr; });
    std::erase_if(ins, [](GraphPin* p) { return p->peer_ != nullptr; });
    if (outs.empty() || ins.empty()) return VFW_E_ALREADY_CONNECTED;
    // With a type on both sides, the upstream one goes to ConnectPins; the downstream one has then
    // served only to select the inputs.
    const MediaType* type = upSpec.kind == PinChoice::Kind::Type     ? &upSpec.type
                            : downSpec.kind == PinChoice::Kind::Type ? &downSpec.type
                                                                     : nullptr;
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (auto* o : outs)
        for (auto* i : ins) {
            last = ConnectPins(*o, *i, type);
            if (SUCCEEDED(last)) return last;
        }
    return last;
}

HRESULT Graph::ConnectPins(GraphPin& out, GraphPin& in, const MediaType* type) {
    std::lock_guard lock(apiMutex_);
    if (out.direction_ != PINDIR_OUTPUT || in.direction_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (out.peer_ || in.peer_) return VFW_E_ALREADY_CONNECTED;
    // Analog connections exist in the graph's records alone. Both ends must be analog and of the
    // same major type, and either may refuse through accept_; peer_ is set after both have agreed,
    // so a refusal changes nothing.
    if (!out.CarriesData() || !in.CarriesData()) {
        if (out.CarriesData() || in.CarriesData() || !(out.analogType_ == in.analogType_))
            return VFW_E_NO_ACCEPTABLE_TYPES;
        for (GraphPin* p : {&out, &in})
            if (p->accept_)
                if (HRESULT refused = p->accept_(); FAILED(refused)) return refused;
        out.peer_ = &in;
        in.peer_ = &out;
        return S_OK;
    }
    // A pad takes one link at a time, so the fakesink that prepareRun put on this output has to go
    // first.
    if (out.terminator_) {
        gst_pad_unlink(out.pad_, GST_PAD_PEER(out.pad_));
        removeHelper(GST_BIN(pipeline_), out.terminator_);
        out.terminator_ = nullptr;
    }
    // A type without a subtype yields no caps here, and the pins are then linked directly with no
    // lasting restriction.
    GstCaps* restrictCaps = (type && !(type->subtype == GUID_NULL)) ? ToCaps(*type) : nullptr;
    // Comparing caps before linking lets a mismatch return without a holder ever entering the
    // pipeline. The restriction acts as a filter on the query, so the offer is already narrowed to
    // the wanted type.
    GstCaps* offered = gst_pad_query_caps(out.pad_, restrictCaps);
    GstCaps* accepted = gst_pad_query_caps(in.pad_, nullptr);
    bool meet = gst_caps_can_intersect(offered, accepted);
    gst_caps_unref(offered);
    gst_caps_unref(accepted);
    if (!meet) {
        if (restrictCaps) gst_caps_unref(restrictCaps);
        return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    GstPadLinkReturn link;
    if (restrictCaps) {
        // The connection keeps the type it was made with, as the graph builder's would.
        std::string holderName = out.owner_->Name() + ": " + out.name_ + " type";
        GstElement* holder = gst_element_factory_make("capsfilter", uniqueName(holderName).c_str());
        g_object_set(holder, "caps", restrictCaps, nullptr);
        gst_caps_unref(restrictCaps);
        gst_bin_add(GST_BIN(pipeline_), holder);
        GstPad* sink = gst_element_get_static_pad(holder, "sink");
        GstPad* src = gst_element_get_static_pad(holder, "src");
        // Two links are needed, and if the second fails the first is undone, so the output is free
        // for the next pair Connect tries.
        link = gst_pad_link(out.pad_, sink);
        if (link == GST_PAD_LINK_OK) {
            link = gst_pad_link(src, in.pad_);
            if (link != GST_PAD_LINK_OK) gst_pad_unlink(out.pad_, sink);
        }
        gst_object_unref(sink);
        gst_object_unref(src);
        if (link == GST_PAD_LINK_OK) {
            // The pipeline owns the holder from gst_bin_add on. This extra reference is the one
            // removeHelper drops at disconnection.
            out.restrict_ = GST_ELEMENT(gst_object_ref(holder));
            if (state_ != GraphState::Stopped) gst_element_sync_state_with_parent(holder);
        } else {
            // The pipeline held the only reference, so this frees the holder; it has not left NULL
            // yet, which makes that allowed.
            gst_bin_remove(GST_BIN(pipeline_), holder);
        }
    } else {
        link = gst_pad_link(out.pad_, in.pad_);
    }
    switch (link) {
        case GST_PAD_LINK_OK:
            break;
        case GST_PAD_LINK_WAS_LINKED:
            return VFW_E_ALREADY_CONNECTED;
        case GST_PAD_LINK_NOFORMAT:
            return VFW_E_NO_ACCEPTABLE_TYPES;
        default:
            return VFW_E_CANNOT_CONNECT;
    }
    out.peer_ = &in;
    in.peer_ = &out;
    return S_OK;
}

HRESULT Graph::Disconnect(GraphPin& pin) {
    std::lock_guard lock(apiMutex_);
    if (!pin.peer_) return VFW_E_NOT_CONNECTED;
    disconnectLocked(pin);
    return S_OK;
}

// Needs apiMutex_ held and a pin with a peer. It accepts either end and works out which is the
// output, because restrict_ is kept on that side.
void Graph::disconnectLocked(GraphPin& pin) {
    GraphPin& out = pin.direction_ == PINDIR_OUTPUT ? pin : *pin.peer_;
    GraphPin& in = pin.direction_ == PINDIR_OUTPUT ? *pin.peer_ : pin;
    if (out.CarriesData()) {
        if (out.restrict_) {
            GstPad* sink = gst_element_get_static_pad(out.restrict_, "sink");
            GstPad* src = gst_element_get_static_pad(out.restrict_, "src");
            gst_pad_unlink(out.pad_, sink);
            gst_pad_unlink(src, in.pad_);
            gst_object_unref(sink);
            gst_object_unref(src);
            removeHelper(GST_BIN(pipeline_), out.restrict_);
            out.restrict_ = nullptr;
        } else {
            gst_pad_unlink(out.pad_, in.pad_);
        }
    }
    out.peer_ = nullptr;
    in.peer_ = nullptr;
}

// Runs once for each departure from Stopped, before the pipeline changes state. In a graph with a
// source linked to one sink and a second sink left loose, the source and first sink count as fed
// and the loose sink is parked.
void Graph::prepareRun() {
    // Filters reachable from a source along the connections.
    std::set<Filter*> fed;
    std::vector<Filter*> pending;
    for (auto& f : filters_) {
        if (!f->element_) continue;
        bool hasInput = false;
        for (auto* pin : f->Pins())
            hasInput = hasInput || (pin->direction_ == PINDIR_INPUT && pin->CarriesData());
        // Filters without a data input are the starting points. The result of insert lets a filter
        // onto the stack once, so branches that rejoin, and loops, cannot keep the walk going.
        if (!hasInput && fed.insert(f.get()).second) pending.push_back(f.get());
    }
    while (!pending.empty()) {
        Filter* f = pending.back();
        pending.pop_back();
        for (auto* pin : f->Pins())
            if (pin->direction_ == PINDIR_OUTPUT && pin->peer_ && pin->CarriesData() &&
                fed.insert(pin->peer_->owner_).second)
                pending.push_back(pin->peer_->owner_);
    }
    std::set<GstElement*> sinks;
    for (auto& f : filters_) {
        if (!f->element_) continue;
        const bool isFed = fed.count(f.get()) != 0;
        if (!isFed) {
            // A locked element ignores the pipeline's state changes. Left unlocked, a sink without
            // data would never preroll, and the change to PAUSED would wait for it until the
            // timeout.
            gst_element_set_locked_state(f->element_, TRUE);
            idle_.push_back(f->element_);
        } else if (GST_OBJECT_FLAG_IS_SET(f->element_, GST_ELEMENT_FLAG_SINK)) {
            sinks.insert(f->element_);
        }
        for (auto* pin : f->Pins()) {
            if (pin->config_ && !isFed) {
                gst_element_set_locked_state(pin->config_->capsfilter_, TRUE);
                idle_.push_back(pin->config_->capsfilter_);
            }
            if (!isFed || pin->direction_ != PINDIR_OUTPUT || !pin->CarriesData() || pin->peer_ ||
                pin->terminator_)
                continue;
            if (!pin->pad_ || gst_pad_is_linked(pin->pad_)) continue;
            // An unconnected output delivers nowhere, as it would in DirectShow, instead of failing the push.
            std::string name = "terminator " + std::to_string(++terminatorCount_);
            GstElement* sink = gst_element_factory_make("fakesink", name.c_str());
            // Without sync the fakesink does not wait for the clock, without async it does not
            // hold up the change to PAUSED, and without the last sample it does not keep a buffer
            // back.
            g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
            gst_bin_add(GST_BIN(pipeline_), sink);
            GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
            gst_pad_link(pin->pad_, sinkPad);
            gst_object_unref(sinkPad);
            pin->terminator_ = GST_ELEMENT(gst_object_ref(sink));
            // The terminator receives the end of its branch like any real sink, so it counts
            // towards the end of stream too.
            sinks.insert(sink);
        }
    }
    // The flags of the previous run are cleared before streaming threads start; a leftover
    // errorSeen_ would make drain return at once and hide the first error of the new run.
    std::lock_guard ev(eventMutex_);
    errorSeen_ = false;
    lastError_ = S_OK;
    endOfStream_ = false;
    completePosted_ = false;
    expectedSinks_ = std::move(sinks);
    endedSinks_.clear();
}

// Reverses prepareRun. Callers first send the pipeline to NULL, so parked elements are unlocked
// and terminators removed while no data flows.
void Graph::finishRun() {
    for (GstElement* e : idle_)
        gst_element_set_locked_state(e, FALSE);
    idle_.clear();
    for (auto& f : filters_)
        for (auto* pin : f->Pins())
            if (pin->terminator_) {
                GstPad* peer = gst_pad_get_peer(pin->pad_);
                if (peer) {
                    gst_pad_unlink(pin->pad_, peer);
                    gst_object_unref(peer);
                }
                removeHelper(GST_BIN(pipeline_), pin->terminator_);
                pin->terminator_ = nullptr;
            }
    std::lock_guard ev(eventMutex_);
    expectedSinks_.clear();
    endedSinks_.clear();
}

// Looks for "Sink/File" within the element's class string, so longer strings that contain it match
// too.
bool Graph::records() const {
    for (auto& f : filters_) {
        if (!f->element_) continue;
        const char* klass = gst_element_get_metadata(f->element_, GST_ELEMENT_METADATA_KLASS);
        if (klass && std::strstr(klass, "Sink/File")) return true;
    }
    return false;
}

// Sets one deadline for a whole Run, Pause or Stop. The waits inside share it through within, so
// several slow steps cannot add up past the call's limit.
void Graph::startCall() {
    callDeadline_ = std::chrono::steady_clock::now() + timeouts_.call;
}

std::chrono::milliseconds Graph::within(std::chrono::milliseconds step) const {
    if (timeouts_.call.count() <= 0) return step;
    const auto now = std::chrono::steady_clock::now();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(callDeadline_ - now);
    // A step gets the smaller of its own limit and what is left: with 3000 ms left, a 5000 ms step
    // gets 3000 and a 1000 ms step gets 1000. Past the deadline the result is 0, never negative. A
    // call limit of zero or less switches the shared deadline off.
    return std::clamp(left, std::chrono::milliseconds(0), step);
}

HRESULT Graph::changeState(GstState target) {
    // The element error that failed the change can reach the bus just after the change returns.
    auto failure = [&](HRESULT fallback) {
        // The wait ends early when onBusMessage records an error and signals drained_. The caller
        // then gets the element's own HRESULT in place of the general fallback.
        std::unique_lock lock(eventMutex_);
        drained_.wait_for(lock, std::chrono::milliseconds(200), [&] { return errorSeen_; });
        return errorSeen_ ? lastError_ : fallback;
    };
    GstStateChangeReturn ret = gst_element_set_state(pipeline_, target);
    if (ret == GST_STATE_CHANGE_FAILURE) return failure(E_FAIL);
    if (ret == GST_STATE_CHANGE_ASYNC) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(within(timeouts_.stateChange)).count();
        // With no time left this merely polls, and a change still pending counts as a timeout. A
        // live source's NO_PREROLL is neither ASYNC nor FAILURE and therefore counts as success.
        ret = gst_element_get_state(pipeline_, nullptr, nullptr, static_cast<GstClockTime>(ns));
        if (ret == GST_STATE_CHANGE_ASYNC) return VFW_E_TIMEOUT;
        if (ret == GST_STATE_CHANGE_FAILURE) return failure(E_FAIL);
    }
    return S_OK;
}

HRESULT Graph::Run() {
    std::lock_guard lock(apiMutex_);
    startCall();
    // Faults are checked even when the graph already runs, so this loop comes before the early
    // return.
    for (auto& f : filters_) {
        HRESULT hr = CheckFault(FaultPoint::Run, f->name_);
        if (FAILED(hr)) return hr;
    }
    if (state_ == GraphState::Running) return S_OK;
    if (state_ == GraphState::Stopped) {
        prepareRun();
        // Going through PAUSED first separates a failure to preroll from a failure to play. Either
        // one returns the pipeline to NULL and undoes prepareRun, so a later Run starts afresh.
        HRESULT hr = changeState(GST_STATE_PAUSED);
        if (FAILED(hr)) {
            changeState(GST_STATE_NULL);
            finishRun();
            return hr;
        }
        state_ = GraphState::Paused;
    }
    HRESULT hr = changeState(GST_STATE_PLAYING);
    if (FAILED(hr)) {
        changeState(GST_STATE_NULL);
        finishRun();
        // Needed here and not in the branch above, because state_ has already moved to Paused.
        state_ = GraphState::Stopped;
        return hr;
    }
    state_ = GraphState::Running;
    return S_OK;
}

HRESULT Graph::Pause() {
    std::lock_guard lock(apiMutex_);
    startCall();
    if (state_ == GraphState::Paused) return S_OK;
    if (state_ == GraphState::Stopped) prepareRun();
    HRESULT hr = changeState(GST_STATE_PAUSED);
    if (FAILED(hr)) {
        // Only a start from Stopped is rolled back. If pausing a running graph fails, state_ stays
        // Running and the preparations remain for Stop to undo.
        if (state_ == GraphState::Stopped) {
            changeState(GST_STATE_NULL);
            finishRun();
        }
        return hr;
    }
    state_ = GraphState::Paused;
    return S_OK;
}

// Sends an end of stream into the pipeline and waits until the expected sinks have reported
// theirs. An error ends the wait as well and gives S_OK; VFW_E_TIMEOUT means that neither came in
// time.
HRESULT Graph::drain() {
    {
        std::lock_guard ev(eventMutex_);
        // After an error nothing more reaches the sinks; after the end of stream nothing is left.
        if (errorSeen_ || endOfStream_ || expectedSinks_.empty()) return S_OK;
        // Set before the event is sent, so that onSinkEnded does not announce an end forced by
        // Stop as EC_COMPLETE.
        draining_ = true;
    }
    // The lock is released for this call: the event can bring bus messages on this or another
    // thread, and their handler takes eventMutex_.
    gst_element_send_event(pipeline_, gst_event_new_eos());
    std::unique_lock ev(eventMutex_);
    bool ended = drained_.wait_for(ev, within(timeouts_.drain), [&] { return endOfStream_ || errorSeen_; });
    draining_ = false;
    if (!ended) GST_WARNING("the graph's sinks did not all end within the drain bound");
    return ended ? S_OK : VFW_E_TIMEOUT;
}

HRESULT Graph::Stop() {
    std::lock_guard lock(apiMutex_);
    startCall();
    if (state_ == GraphState::Stopped) return S_OK;
    // Read before any state change, since a pipeline in NULL has no position to report.
    const int64_t position = seeking_.positionBeforeStop();
    HRESULT result = S_OK;
    // Only a graph that records has something to lose. Any other goes to NULL at once: it neither
    // plays out the seconds its queues hold nor waits for sinks to preroll, which a source waiting
    // at the end of a growing file would never let them do.
    if (records()) {
        // Sinks post their end of stream only while playing, so draining a paused graph would run
        // into the timeout.
        if (state_ == GraphState::Paused) changeState(GST_STATE_PLAYING);
        result = drain();
        changeState(GST_STATE_PAUSED);
    }
    HRESULT hr = changeState(GST_STATE_NULL);
    // The first failure is kept: a drain that timed out is returned even if the change to NULL
    // then works. The graph counts as Stopped in either case.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    finishRun();
    state_ = GraphState::Stopped;
    seeking_.stopped(position);
    return result;
}

// Lets the same run reach its end once more and post another EC_COMPLETE. The expected sinks and a
// recorded error are left alone.
void Graph::restartCompletion() {
    std::lock_guard ev(eventMutex_);
    endedSinks_.clear();
    endOfStream_ = false;
    completePosted_ = false;
}

HRESULT Graph::GetState(GraphState* state) const {
    if (!state) return E_POINTER;
    std::lock_guard lock(apiMutex_);
    *state = state_;
    return S_OK;
}

// Guarded by eventMutex_, not apiMutex_, because raise reads these fields on streaming threads.
HRESULT Graph::SetNotifyWindow(platform::HWND window, platform::UINT message, platform::LPARAM lParam) {
    std::lock_guard ev(eventMutex_);
    notifyWindow_ = window;
    notifyMessage_ = message;
    notifyParam_ = lParam;
    return S_OK;
}

// Takes no graph lock, so a thread waiting here for an event does not block Run or Stop on
// another.
bool Graph::GetEvent(GraphEvent* event, std::chrono::milliseconds wait) {
    if (!event) return false;
    return events_.Take(event, wait);
}

std::vector<GraphEvent> Graph::EventHistory() const {
    return events_.History();
}

void Graph::SetTimeouts(const GraphTimeouts& timeouts) {
    std::lock_guard lock(apiMutex_);
    timeouts_ = timeouts;
}

// The event is queued before the window message is posted, so a receiver that reacts at once can
// already find it. The settings are copied under the lock and used after it, and callers release
// eventMutex_ beforehand because it is taken here.
void Graph::raise(const GraphEvent& event) {
    events_.Push(event);
    platform::HWND window;
    platform::UINT message;
    platform::LPARAM param;
    {
        std::lock_guard ev(eventMutex_);
        window = notifyWindow_;
        message = notifyMessage_;
        param = notifyParam_;
    }
    if (window) PostEventMessage(window, message, static_cast<platform::WPARAM>(event.code), param);
}

// Counts distinct sinks: with two expected, the first end returns early and the second completes
// the stream. A repeated end from one sink adds nothing to the set, and elements that are not
// expected are ignored.
void Graph::onSinkEnded(GstObject* sink) {
    bool post = false;
    {
        std::lock_guard ev(eventMutex_);
        auto* element = GST_ELEMENT(sink);
        if (!expectedSinks_.count(element)) return;
        endedSinks_.insert(element);
        if (endedSinks_.size() != expectedSinks_.size() || endOfStream_) return;
        endOfStream_ = true;
        // While draining, the end is recorded for the waiting thread but not announced.
        // completePosted_ limits the event to one until prepareRun or restartCompletion clears it.
        post = !draining_ && !completePosted_;
        if (post) completePosted_ = true;
    }
    drained_.notify_all();
    if (post) raise({EC_COMPLETE, 0, 0});
}

// Runs on whichever thread posts the message, at the moment of posting, so no main loop is needed.
// Since all messages are dropped here, none pile up on the bus.
GstBusSyncReply Graph::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* g = static_cast<Graph*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            HRESULT hr = ErrorHResult(message);
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &err, &debug);
            GST_WARNING("%s: %s (%s), HRESULT 0x%08X", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                        err ? err->message : "?", debug ? debug : "", static_cast<unsigned>(hr));
            if (err) g_error_free(err);
            g_free(debug);
            // The first error of a run is its cause and its event; the errors that follow from it
            // (a failed state change, other elements giving up) are only logged.
            bool first;
            {
                std::lock_guard ev(g->eventMutex_);
                first = !g->errorSeen_;
                if (first) g->lastError_ = hr;
                g->errorSeen_ = true;
            }
            // Wakes both kinds of waiter: changeState looking for the cause of a failure, and
            // drain, which gives up after an error.
            g->drained_.notify_all();
            if (first) g->raise({EC_ERRORABORT, hr, 0});
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* st = gst_message_get_structure(message);
            // With message-forward set, the pipeline wraps a child's end of stream in this
            // structure. The inner message's source is the child that ended, which is what
            // onSinkEnded compares with its set.
            if (st && gst_structure_has_name(st, "GstBinForwarded")) {
                GstMessage* inner = nullptr;
                gst_structure_get(st, "message", GST_TYPE_MESSAGE, &inner, nullptr);
                if (inner && GST_MESSAGE_TYPE(inner) == GST_MESSAGE_EOS)
                    g->onSinkEnded(GST_MESSAGE_SRC(inner));
                // gst_structure_get returned a reference of its own, separate from the one on the
                // outer message.
                if (inner) gst_message_unref(inner);
                break;
            }
            GraphEvent e;
            // An element may not announce completion for the whole graph; EC_COMPLETE comes from
            // onSinkEnded alone.
            if (ParseGraphEvent(message, &e.code, &e.param1, &e.param2) && e.code != EC_COMPLETE) g->raise(e);
            break;
        }
        default:
            break;
    }
    // A sync handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace media
