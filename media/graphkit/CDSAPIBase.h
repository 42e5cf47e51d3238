#pragma once
// The graph utility base of the TV API's graph classes: one filter graph, filters loaded by class id
// or found as devices by friendly name, connections by pin spec, run/pause/stop and the graph's
// events sent to a window. Every operation returns a code of the TV API's result table.
//
// The graph member is the media layer's graph itself: the graph classes pass it to the device
// classes, and read its seeking, its event log and the capture graph builder through it.

#include <chrono>
#include <cstdint>
#include <memory>

#include "Filter.h"
#include "Graph.h"
#include "Guid.h"
#include "WindowsTypes.h"

namespace graphkit {

using FilterPtr = std::shared_ptr<media::Filter>;

// The device categories LoadProxyFilter searches.
enum ProxyFilterKind : int32_t {
    PROXY_VIDEO_CAPTURE = 0,
    PROXY_AUDIO_CAPTURE = 1,
    PROXY_CROSSBAR = 2,
    PROXY_TV_TUNER = 3,
    PROXY_TV_AUDIO = 4,
    PROXY_AUDIO_RENDERER = 5,
};

// How ConnectFilters reads a pin spec.
enum PinSpecKind : int32_t {
    PIN_SPEC_MEDIA_TYPE = 0,  // const media::MediaType*: major type and subtype, zero fields match
                              // anything; null takes the first free pin
    PIN_SPEC_NAME = 1,        // const char*: a pin-name prefix, case-insensitive
    PIN_SPEC_CATEGORY = 2,    // const media::GUID*: the pin category
};

// What GetGraphState reports.
enum GraphStateValue : int32_t { GRAPH_STOPPED = 0, GRAPH_PAUSED = 1, GRAPH_RUNNING = 2 };

class CDSAPIBase {
  public:
    // The most a StartPlay, PausePlay or StopPlay takes: past it the call fails rather than hangs.
    static constexpr std::chrono::milliseconds kStateChangeBound{10000};

    // Writes TVAPI_OK to *status, or TVAPI_ERR_INIT_FAILED when no graph can be made; a graph
    // class builds nothing unless it is TVAPI_OK.
    explicit CDSAPIBase(uint32_t* status);
    // Stops a running graph, then releases it with every filter in it.
    virtual ~CDSAPIBase();
    CDSAPIBase(const CDSAPIBase&) = delete;
    CDSAPIBase& operator=(const CDSAPIBase&) = delete;

    // A filter by class id, added to the graph. TVAPI_ERR_LOAD_FILTER when the class id is unknown
    // or its plug-in is missing.
    uint32_t LoadFilter(const media::GUID& clsid, FilterPtr* out);
    // The first device of the kind whose friendly name begins with `friendlyName` (without case),
    // added to the graph. TVAPI_ERR_LOAD_FILTER when none has such a name, TVAPI_ERR_INVALID_PARAM
    // for an unknown kind. The two last arguments are unused (0 and null).
    uint32_t LoadProxyFilter(FilterPtr* out, int32_t kind, const char* friendlyName, int32_t = 0,
                             void* = nullptr);
    // Connects an output pin of `up` to an input pin of `down`, each chosen by its spec (PinSpecKind).
    // TVAPI_ERR_CONNECT_FILTER when no free pin fits or the pins' types do not meet.
    uint32_t ConnectFilters(const FilterPtr& up, const void* upSpec, int32_t upKind, const FilterPtr& down,
                            const void* downSpec, int32_t downKind);
    // Takes the filter out of the graph and drops the caller's reference.
    uint32_t ReleaseFilter(FilterPtr& filter);

    // Run, pause and stop in DirectShow's order (run from stopped and stop from running pass through
    // paused), each within kStateChangeBound: TVAPI_ERR_RUN, TVAPI_ERR_PAUSE, TVAPI_ERR_STOP on failure.
    uint32_t StartPlay();
    uint32_t PausePlay();
    uint32_t StopPlay();
    // GRAPH_STOPPED, GRAPH_PAUSED or GRAPH_RUNNING.
    uint32_t GetGraphState(int32_t* state);
    // From now on each graph event is posted to `window` as `message`, wParam the event code and
    // lParam the caller's. A null window stops the posting; one that is no window gives
    // TVAPI_ERR_INVALID_PARAM. The events are kept in the graph's event log either way.
    uint32_t GetNotifyEvent(tvapi::HWND window, tvapi::UINT message, tvapi::LPARAM lParam);

    // The graph the device classes receive; null when the constructor failed.
    media::Graph* GetGraph() const { return m_pGraph.get(); }
    // Shortens the state-change bound (tests).
    void SetStateChangeBound(std::chrono::milliseconds bound);

  protected:
    std::unique_ptr<media::Graph> m_pGraph;
};

}  // namespace graphkit
