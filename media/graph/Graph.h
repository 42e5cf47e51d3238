#pragma once
// The filter graph: filters by class id or by device name, pins found by media type, name or
// category, connections, run/pause/stop in DirectShow's order, and the graph's events delivered to
// a window and kept in a log. GStreamer does the streaming: the graph is one pipeline.
//
// State changes are synchronous and bounded: each fails rather than hangs. Run from stopped goes
// through paused; stop from running goes through paused. A graph that records (holds a file sink)
// stops by end of stream first (sources told to end, every sink's end of stream awaited within the
// drain bound), so a recording keeps every byte its encoder and writer were given; any other graph
// stops at once.

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Devices.h"
#include "EventLog.h"
#include "Filter.h"
#include "HResult.h"
#include "Interface.h"
#include "MediaSeeking.h"
#include "PinChoice.h"
#include "messages/WindowTypes.h"

namespace media {

enum class GraphState : int32_t { Stopped = 0, Paused = 1, Running = 2 };

struct GraphTimeouts {
    std::chrono::milliseconds stateChange{5000};
    std::chrono::milliseconds drain{10000};
    // The most one Run, Pause or Stop takes in all (zero: only the bounds of its steps).
    std::chrono::milliseconds call{0};
};

class Graph {
  public:
    // E_FAIL when GStreamer cannot start.
    static HRESULT Create(std::unique_ptr<Graph>* out);
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // A filter by class id: REGDB_E_CLASSNOTREG for an unknown class id or a plug-in that is not
    // installed, E_INVALIDARG for a class id that is not a filter.
    HRESULT AddFilter(REFCLSID clsid, std::shared_ptr<Filter>* out);
    // A device by category and friendly name (prefix, case-insensitive); VFW_E_NOT_FOUND when none.
    HRESULT AddDevice(DeviceCategory category, const std::string& friendlyName, std::shared_ptr<Filter>* out);
    // An element the caller made (the graph takes it), under the name given.
    HRESULT AddElement(GstElement* element, const std::string& name, std::shared_ptr<Filter>* out);
    // Disconnects every pin and takes the filter out; VFW_E_NOT_FOUND when it is not in this graph.
    HRESULT RemoveFilter(const std::shared_ptr<Filter>& filter);
    std::vector<std::shared_ptr<Filter>> Filters() const;
    std::shared_ptr<Filter> FindFilter(const std::string& name) const;

    HRESULT EnumPins(Filter& filter, std::vector<PinInfo>* out) const;
    // The first pin of the direction that the choice names: VFW_E_NOT_FOUND when no pin has the
    // name or category, VFW_E_NO_ACCEPTABLE_TYPES when no pin offers the type.
    HRESULT FindPin(Filter& filter, PinDirection direction, const PinChoice& choice, GraphPin** out) const;
    // A capture pin's format interface, found by category.
    HRESULT FindStreamConfig(Filter& filter, const GUID& category, StreamConfig** out) const;

    // Connects an output pin of `up` to an input pin of `down`, each pin chosen as its PinChoice says.
    // Results: VFW_E_NOT_FOUND (no pin of that name or category), VFW_E_ALREADY_CONNECTED (every
    // chosen pin is taken), VFW_E_NO_ACCEPTABLE_TYPES (the pins' types do not meet).
    HRESULT Connect(Filter& up, const PinChoice& upSpec, Filter& down, const PinChoice& downSpec);
    HRESULT ConnectPins(GraphPin& out, GraphPin& in, const MediaType* type = nullptr);
    HRESULT Disconnect(GraphPin& pin);

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT GetState(GraphState* state) const;

    // From now on each event is posted to `window` as `message` with wParam = the event code and
    // lParam = `lParam`. A null window stops the posting. Events are logged either way.
    HRESULT SetNotifyWindow(platform::HWND window, platform::UINT message, platform::LPARAM lParam);
    // The oldest event not yet taken, waiting up to `wait`.
    bool GetEvent(GraphEvent* event, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    std::vector<GraphEvent> EventHistory() const;

    // The first filter that implements I (as the graph answers for the video window).
    template <class I>
    HRESULT QueryInterface(InterfacePtr<I>* out) const {
        if (!out) return E_POINTER;
        for (auto& f : Filters())
            if (f->Element() && SUCCEEDED(media::QueryInterface<I>(G_OBJECT(f->Element()), out))) return S_OK;
        return E_NOINTERFACE;
    }

    // The graph's seeking (IMediaSeeking); it lives as long as the graph.
    MediaSeeking* Seeking() { return &seeking_; }

    void SetTimeouts(const GraphTimeouts& timeouts);
    GstElement* Pipeline() const { return pipeline_; }

  private:
    friend class MediaSeeking;
    Graph() : seeking_(*this) {}
    // A seek starts the stream again: every sink must end once more for EC_COMPLETE.
    void restartCompletion();
    HRESULT addFilter(GstElement* element, const std::string& name, const GUID& clsid,
                      const std::vector<AnalogPin>& analogPins, std::shared_ptr<Filter>* out);
    std::string uniqueName(const std::string& name) const;
    std::vector<GraphPin*> matchingPins(Filter& filter, PinDirection direction, const PinChoice& choice,
                                        HRESULT* noneResult) const;
    void disconnectLocked(GraphPin& pin);
    // Before a run from stopped: filters that no source feeds sit the run out (as idle filters do in
    // DirectShow), unconnected outputs get terminators, and the sinks that must end are listed.
    void prepareRun();
    void finishRun();
    bool records() const;
    HRESULT changeState(GstState target);
    HRESULT drain();
    // Run, Pause and Stop start their call's deadline; each step waits at most what is left of it.
    void startCall();
    std::chrono::milliseconds within(std::chrono::milliseconds step) const;
    void raise(const GraphEvent& event);
    void onSinkEnded(GstObject* sink);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstElement* pipeline_ = nullptr;
    mutable std::recursive_mutex apiMutex_;  // filters, pins and state
    std::vector<std::shared_ptr<Filter>> filters_;
    GraphState state_ = GraphState::Stopped;
    GraphTimeouts timeouts_;
    std::chrono::steady_clock::time_point callDeadline_{};
    int terminatorCount_ = 0;
    std::vector<GstElement*> idle_;  // locked out of the current run

    // Shared with the bus handler, which runs on streaming threads.
    mutable std::mutex eventMutex_;
    std::condition_variable drained_;
    bool draining_ = false;
    bool endOfStream_ = false;
    bool errorSeen_ = false;
    HRESULT lastError_ = S_OK;
    bool completePosted_ = false;
    std::set<GstElement*> expectedSinks_;  // every sink fed by a source; all must end for EC_COMPLETE
    std::set<GstElement*> endedSinks_;
    platform::HWND notifyWindow_ = nullptr;
    platform::UINT notifyMessage_ = 0;
    platform::LPARAM notifyParam_ = 0;
    EventLog events_;
    MediaSeeking seeking_;
};

}  // namespace media
