#pragma once
// A filter of a graph: a GStreamer element (null for a purely analog device) with its pins, and the
// analog pins of a card beside it. Filters are made and connected by Graph; callers hold them by
// shared pointer, as the graph classes hold their filter pointers.

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Guid.h"
#include "HResult.h"
#include "MediaType.h"
#include "Pin.h"

namespace media {

class Filter;
class Graph;

// The format of a capture pin, set before it is connected (or while it is, which renegotiates).
class StreamConfig {
  public:
    // The format set last, else the pin's current or first offered type.
    HRESULT GetFormat(MediaType* type) const;
    // VFW_E_INVALIDMEDIATYPE for a type the pin cannot produce.
    HRESULT SetFormat(const MediaType& type);

  private:
    friend class Filter;
    friend class GraphPin;
    friend class Graph;
    GstPad* devicePad_ = nullptr;       // the element's own pad
    GstElement* capsfilter_ = nullptr;  // holds the format between the pad and its peer
    bool set_ = false;
    MediaType format_;
};

// One pin: a pad of the element (through its format holder for a capture pin) or an analog pin.
class GraphPin {
  public:
    ~GraphPin();
    const std::string& Name() const { return name_; }
    PinDirection Direction() const { return direction_; }
    const GUID& Category() const { return category_; }
    bool CarriesData() const { return analogType_ == GUID_NULL; }
    Filter* Owner() const { return owner_; }
    GraphPin* Peer() const { return peer_; }
    // Null unless this is a capture pin (it has a category).
    StreamConfig* GetStreamConfig() { return config_.get(); }

    // The types this pin offers now; acceptsAny when it takes any type.
    std::vector<MediaType> Types(bool* acceptsAny) const;
    PinInfo Info() const;

  private:
    friend class Filter;
    friend class Graph;
    Filter* owner_ = nullptr;
    std::string name_;
    PinDirection direction_ = PINDIR_INPUT;
    GUID category_;
    GUID analogType_;        // the major type of an analog pin
    GstPad* pad_ = nullptr;  // the pad that links are made on
    GraphPin* peer_ = nullptr;
    GstElement* restrict_ = nullptr;    // a connection by subtype holds its type here
    GstElement* terminator_ = nullptr;  // ends an unconnected output while the graph runs
    std::unique_ptr<StreamConfig> config_;
    // An analog pin's own say on a connection.
    std::function<int32_t()> accept_;
};

class Filter {
  public:
    ~Filter();
    const std::string& Name() const { return name_; }
    const GUID& ClassId() const { return clsid_; }
    GstElement* Element() const { return element_; }
    std::vector<GraphPin*> Pins();

  private:
    friend class Graph;
    Filter() = default;
    void addPad(GstPad* pad, GstBin* bin);
    static void onPadAdded(GstElement* element, GstPad* pad, gpointer self);

    std::string name_;
    GUID clsid_;
    GstElement* element_ = nullptr;
    GstBin* bin_ = nullptr;  // the graph's pipeline, while the filter is in a graph
    gulong padAddedHandler_ = 0;
    std::mutex pinsMutex_;  // pads may appear on a streaming thread
    std::vector<std::unique_ptr<GraphPin>> pins_;
};

}  // namespace media
