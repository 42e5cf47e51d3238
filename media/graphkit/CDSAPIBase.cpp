/*
 * Wraps one media graph behind calls that return the TV API's result codes. Most calls check their
 * pointers and the graph, forward to the graph, and reduce its HRESULT to one code per kind of
 * operation, so the detailed reason does not reach the caller. The constructor makes the graph and
 * sets its time bounds; if that fails, m_pGraph stays null and later operations answer
 * TVAPI_ERR_NO_GRAPH once their pointer checks pass.
 */
#include "CDSAPIBase.h"

#include <string>

#include "HResult.h"
#include "PinChoice.h"
#include "TvapiResults.h"
#include "messages/Window.h"

namespace graphkit {

using namespace tvapi;

namespace {

// The kind alone decides how the untyped pointer is read, so it must match what the caller really
// passed. A null spec means any pin for each known kind; an unknown kind returns false and leaves
// *out unchanged.
bool pinChoice(const void* spec, int32_t kind, media::PinChoice* out) {
    switch (kind) {
        case PIN_SPEC_MEDIA_TYPE:
            if (spec == nullptr) {
                *out = media::PinChoice::Any();
            } else {
                // Only the major type and subtype take part in the choice.
                const auto* type = static_cast<const media::MediaType*>(spec);
                *out = media::PinChoice::ByType(type->majortype, type->subtype);
            }
            return true;
        case PIN_SPEC_NAME:
            *out = spec ? media::PinChoice::ByName(static_cast<const char*>(spec)) : media::PinChoice::Any();
            return true;
        case PIN_SPEC_CATEGORY:
            *out = spec ? media::PinChoice::ByCategory(*static_cast<const media::GUID*>(spec))
                        : media::PinChoice::Any();
            return true;
        default:
            return false;
    }
}

}  // namespace

CDSAPIBase::CDSAPIBase(uint32_t* status) {
    // Starting GStreamer (once per process, never undone) is the media layer's part of Create.
    const media::HRESULT hr = media::Graph::Create(&m_pGraph);
    if (media::SUCCEEDED(hr)) SetStateChangeBound(kStateChangeBound);
    if (status) *status = media::SUCCEEDED(hr) && m_pGraph ? TVAPI_OK : TVAPI_ERR_INIT_FAILED;
}

// Members of derived classes are already destroyed when this runs, so a derived class must do any
// work of its own on the live graph in its own destructor. The result of Stop is dropped, as a
// destructor has no way to return it.
CDSAPIBase::~CDSAPIBase() {
    if (!m_pGraph) return;
    media::GraphState state = media::GraphState::Stopped;
    m_pGraph->GetState(&state);
    if (state != media::GraphState::Stopped) m_pGraph->Stop();
    m_pGraph.reset();
}

void CDSAPIBase::SetStateChangeBound(std::chrono::milliseconds bound) {
    // The bound fills the state-change, drain and whole-call limits alike. One step may use all of
    // it, but later steps get only the rest: with 10000 ms, a drain of 7000 leaves 3000.
    if (m_pGraph) m_pGraph->SetTimeouts({bound, bound, bound});
}

uint32_t CDSAPIBase::LoadFilter(const media::GUID& clsid, FilterPtr* out) {
    if (!out) return TVAPI_ERR_NULL_POINTER;
    // Cleared before the graph is checked, so a call without a graph leaves the caller an empty
    // pointer and not an earlier filter.
    out->reset();
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    return media::SUCCEEDED(m_pGraph->AddFilter(clsid, out)) ? TVAPI_OK : TVAPI_ERR_LOAD_FILTER;
}

uint32_t CDSAPIBase::LoadProxyFilter(FilterPtr* out, int32_t kind, const char* friendlyName, int32_t, void*) {
    if (!out || !friendlyName) return TVAPI_ERR_NULL_POINTER;
    out->reset();
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    // The range check must come before the cast below: 0 to 5 pass, -1 and 6 are refused. A new
    // kind has to extend this range and keep both enums equal in value.
    if (kind < PROXY_VIDEO_CAPTURE || kind > PROXY_AUDIO_RENDERER) return TVAPI_ERR_INVALID_PARAM;
    // The kinds are the media layer's device categories, value for value.
    const auto category = static_cast<media::DeviceCategory>(kind);
    return media::SUCCEEDED(m_pGraph->AddDevice(category, friendlyName, out)) ? TVAPI_OK
                                                                              : TVAPI_ERR_LOAD_FILTER;
}

uint32_t CDSAPIBase::ConnectFilters(const FilterPtr& up, const void* upSpec, int32_t upKind,
                                    const FilterPtr& down, const void* downSpec, int32_t downKind) {
    if (!up || !down) return TVAPI_ERR_NULL_POINTER;
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    // Both specs are decoded before the graph is called, so an unknown kind on either side leaves
    // the connections as they were.
    media::PinChoice upChoice, downChoice;
    if (!pinChoice(upSpec, upKind, &upChoice) || !pinChoice(downSpec, downKind, &downChoice))
        return TVAPI_ERR_INVALID_PARAM;
    return media::SUCCEEDED(m_pGraph->Connect(*up, upChoice, *down, downChoice)) ? TVAPI_OK
                                                                                 : TVAPI_ERR_CONNECT_FILTER;
}

uint32_t CDSAPIBase::ReleaseFilter(FilterPtr& filter) {
    if (!filter) return TVAPI_ERR_NULL_POINTER;
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    // On failure the caller keeps its pointer, since the reference is dropped only after the graph
    // has let the filter go.
    if (media::FAILED(m_pGraph->RemoveFilter(filter))) return TVAPI_ERR_LOAD_FILTER;
    filter.reset();
    return TVAPI_OK;
}

uint32_t CDSAPIBase::StartPlay() {
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    return media::SUCCEEDED(m_pGraph->Run()) ? TVAPI_OK : TVAPI_ERR_RUN;
}

uint32_t CDSAPIBase::PausePlay() {
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    return media::SUCCEEDED(m_pGraph->Pause()) ? TVAPI_OK : TVAPI_ERR_PAUSE;
}

uint32_t CDSAPIBase::StopPlay() {
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    // A drain cut short by the bound still stops the graph, but what it held may be lost: a failure.
    return media::SUCCEEDED(m_pGraph->Stop()) ? TVAPI_OK : TVAPI_ERR_STOP;
}

uint32_t CDSAPIBase::GetGraphState(int32_t* state) {
    if (!state) return TVAPI_ERR_NULL_POINTER;
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    // The graph writes to a local, so *state changes only on success. The cast that follows relies
    // on GraphState and GraphStateValue sharing the values 0, 1 and 2.
    media::GraphState s = media::GraphState::Stopped;
    if (media::FAILED(m_pGraph->GetState(&s))) return TVAPI_ERR_GET;
    *state = static_cast<int32_t>(s);
    return TVAPI_OK;
}

uint32_t CDSAPIBase::GetNotifyEvent(tvapi::HWND window, tvapi::UINT message, tvapi::LPARAM lParam) {
    if (!m_pGraph) return TVAPI_ERR_NO_GRAPH;
    // Tested before the graph is touched, so a refused handle leaves the earlier notification
    // window in place.
    if (window && !platform::IsWindow(window)) return TVAPI_ERR_INVALID_PARAM;
    return media::SUCCEEDED(m_pGraph->SetNotifyWindow(window, message, lParam)) ? TVAPI_OK : TVAPI_ERR_SET;
}

}  // namespace graphkit
