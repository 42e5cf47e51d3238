#pragma once
// What a pin is to the graph's callers: direction, name, category, the types it offers, its peer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MediaType.h"

namespace media {

enum PinDirection : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct PinInfo {
    std::string name;
    PinDirection direction = PINDIR_INPUT;
    GUID category;                 // GUID_NULL when the pin has none
    std::vector<MediaType> types;  // the types offered now
    bool acceptsAny = false;       // the pin takes any type
    bool carriesData = true;       // false for an analog pin of a card
    std::string peerFilter;        // empty when unconnected
    std::string peerPin;
};

// A pin of a card's analog side (tuner, TV audio, crossbar): it carries no data; the graph records
// and checks its connections by major type (analog video or analog audio). A device that refuses
// a connection (a crossbar that is not ready) says so through `accept`, asked at each connect.
struct AnalogPin {
    std::string name;
    PinDirection direction = PINDIR_INPUT;
    GUID majortype;
    std::function<int32_t()> accept = {};  // an HRESULT; empty accepts every connection
};

}  // namespace media
