/*
 * Walks a filter's pins in order and returns the format interface of the first output pin whose
 * category and types fit, or leaves the search to the graph when no major type is given.
 */
#include "CaptureGraphBuilder.h"

namespace graphkit {

media::HRESULT CaptureGraphBuilder::FindStreamConfig(const media::GUID* category,
                                                     const media::GUID* majorType, media::Filter* filter,
                                                     media::StreamConfig** out) const {
    if (!out) return media::E_POINTER;
    *out = nullptr;
    if (!category || !filter) return media::E_POINTER;
    if (!majorType) return graph_.FindStreamConfig(*filter, *category, out);
    media::MediaType wanted;
    wanted.majortype = *majorType;
    for (media::GraphPin* pin : filter->Pins()) {
        if (pin->Direction() != media::PINDIR_OUTPUT || !(pin->Category() == *category)) continue;
        bool any = false;
        bool offered = false;
        for (const media::MediaType& type : pin->Types(&any))
            offered = offered || media::MatchesPattern(wanted, type);
        // A pin for which Types set the any flag is accepted even when none of its listed types
        // matched.
        if (!offered && !any) continue;
        *out = pin->GetStreamConfig();
        // The first fitting pin decides the result: without a format interface the search fails
        // here and later pins are not tried.
        return *out ? media::S_OK : media::E_NOINTERFACE;
    }
    return media::VFW_E_NOT_FOUND;
}

}  // namespace graphkit
