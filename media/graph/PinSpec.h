#pragma once
// How a connect call chooses a pin: any pin, a media type (zero fields match anything), a pin name
// (a case-insensitive prefix: "0:" finds "0: Video Decoder Out") or a pin category.

#include <string>

#include "MediaType.h"

namespace media {

struct PinSpec {
    enum class Kind { Any, Type, Name, Category };
    Kind kind = Kind::Any;
    MediaType type;
    std::string name;
    GUID category;

    static PinSpec Any() { return {}; }
    static PinSpec ByType(const GUID& major, const GUID& sub = GUID_NULL) {
        PinSpec s;
        s.kind = Kind::Type;
        s.type.majortype = major;
        s.type.subtype = sub;
        return s;
    }
    static PinSpec ByName(std::string name) {
        PinSpec s;
        s.kind = Kind::Name;
        s.name = std::move(name);
        return s;
    }
    static PinSpec ByCategory(const GUID& category) {
        PinSpec s;
        s.kind = Kind::Category;
        s.category = category;
        return s;
    }
};

}  // namespace media
