#pragma once
// The capture graph builder's one service the graph classes use: the format interface of a capture
// filter's pin, found by the pin's category (capture or preview) and, when given, its major type.

#include "Filter.h"
#include "Graph.h"
#include "Guid.h"
#include "HResult.h"

namespace graphkit {

class CaptureGraphBuilder {
  public:
    explicit CaptureGraphBuilder(media::Graph& graph) : graph_(graph) {}

    // The stream config of the first output pin of `filter` in `category` that offers `majorType`
    // (null: any type). E_POINTER for a null argument, VFW_E_NOT_FOUND when no pin fits,
    // E_NOINTERFACE when the pin has no format to set.
    media::HRESULT FindStreamConfig(const media::GUID* category, const media::GUID* majorType,
                                    media::Filter* filter, media::StreamConfig** out) const;

  private:
    media::Graph& graph_;
};

}  // namespace graphkit
