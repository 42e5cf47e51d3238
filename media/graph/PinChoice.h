#pragma once
// How a connect call chooses a pin: any pin, a media type (zero fields match anything), a pin name
// (a case-insensitive prefix: "0:" finds "0: Video Decoder Out") or a pin category.

#include <string>

#include "MediaType.h"

namespace media {

struct PinChoice {
    enum class Kind { Any, Type, Name, Category };
    Kind kind = Kind::Any;
    MediaType type;
    std::string name;
    GUID category;

    static PinChoice Any() { return {}; }
    static PinChoice ByType(const GUID& major, const GUID& sub = GUID_NULL) {
        PinChoice s;
        s.kind = Kind::Type;
        s.type.majortype = major;
        s.type.subtype = sub;
        return s;
    }
    static PinChoice ByName(std::string name) {
        PinChoice s;
        s.kind = Kind::Name;
        s.name = std::move(name);
        return s;
    }
    static PinChoice ByCategory(const GUID& category) {
        PinChoice s;
        s.kind = Kind::Category;
        s.category = category;
        return s;
    }
};

}  // namespace media
