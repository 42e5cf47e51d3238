#pragma once
// A custom interface of a filter the owner set, or nothing: no filter, a filter without an
// element (a purely analog device) and a filter without the interface are all "missing".

#include <memory>

#include "Filter.h"
#include "Interface.h"

namespace tunerack {

template <class I>
media::InterfacePtr<I> FilterInterface(const std::shared_ptr<media::Filter>& filter) {
    media::InterfacePtr<I> p;
    if (filter && filter->Element()) media::QueryInterface(G_OBJECT(filter->Element()), &p);
    return p;
}

}  // namespace tunerack
