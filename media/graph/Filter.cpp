/*
 * Presents a GStreamer element's pads as named pins and lets the format of a capture pin be read
 * and fixed. addPad builds the pin for a pad and, for an output with a category, places a
 * capsfilter behind the pad; StreamConfig later writes its caps there, so negotiation has to
 * honour them. Pins own references to their pads and are released before the element. pinsMutex_
 * guards the pin list, which can grow while other threads walk it.
 */
#include "Filter.h"

#include "MediaTypeCaps.h"
#include "PinMetadata.h"

namespace media {

HRESULT StreamConfig::GetFormat(MediaType* type) const {
    if (!type) return E_POINTER;
    if (set_) {
        *type = format_;
        return S_OK;
    }
    // A pad has current caps only once it has negotiated. Before that, or when they do not convert
    // to a single type, the offered caps are tried instead.
    if (GstCaps* current = gst_pad_get_current_caps(devicePad_)) {
        bool ok = FromFixedCaps(current, type);
        gst_caps_unref(current);
        if (ok) return S_OK;
    }
    GstCaps* offered = gst_pad_query_caps(devicePad_, nullptr);
    bool ok = FromFixedCaps(offered, type);
    gst_caps_unref(offered);
    return ok ? S_OK : E_FAIL;
}

HRESULT StreamConfig::SetFormat(const MediaType& type) {
    GstCaps* caps = ToCaps(type);
    // ANY intersects with everything and would make the capsfilter restrict nothing, so it is
    // refused along with EMPTY.
    if (gst_caps_is_empty(caps) || gst_caps_is_any(caps)) {
        gst_caps_unref(caps);
        return VFW_E_INVALIDMEDIATYPE;
    }
    GstCaps* offered = gst_pad_query_caps(devicePad_, nullptr);
    bool possible = gst_caps_can_intersect(caps, offered);
    gst_caps_unref(offered);
    if (!possible) {
        gst_caps_unref(caps);
        return VFW_E_INVALIDMEDIATYPE;
    }
    g_object_set(capsfilter_, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Reached only past both checks, so a refused type leaves the earlier format in force.
    format_ = type;
    set_ = true;
    return S_OK;
}

GraphPin::~GraphPin() {
    if (pad_) gst_object_unref(pad_);
    if (config_) {
        gst_object_unref(config_->devicePad_);
        gst_object_unref(config_->capsfilter_);
    }
}

std::vector<MediaType> GraphPin::Types(bool* acceptsAny) const {
    *acceptsAny = false;
    if (!CarriesData()) {
        MediaType t;
        t.majortype = analogType_;
        return {t};
    }
    GstCaps* caps = gst_pad_query_caps(pad_, nullptr);
    *acceptsAny = gst_caps_is_any(caps);
    auto types = FromCaps(caps);
    gst_caps_unref(caps);
    return types;
}

PinInfo GraphPin::Info() const {
    PinInfo info;
    info.name = name_;
    info.direction = direction_;
    info.category = category_;
    info.types = Types(&info.acceptsAny);
    info.carriesData = CarriesData();
    if (peer_) {
        info.peerFilter = peer_->owner_->Name();
        info.peerPin = peer_->name_;
    }
    return info;
}

Filter::~Filter() {
    // The handler carries this filter as its data, and the element may outlive the filter through
    // other references.
    if (padAddedHandler_) g_signal_handler_disconnect(element_, padAddedHandler_);
    pins_.clear();
    if (element_) gst_object_unref(element_);
}

// Returns a snapshot, so callers iterate without the lock. The pointers stay valid while the
// filter lives, because pins leave the list only in the destructor.
std::vector<GraphPin*> Filter::Pins() {
    std::lock_guard lock(pinsMutex_);
    std::vector<GraphPin*> out;
    for (auto& p : pins_)
        out.push_back(p.get());
    return out;
}

void Filter::addPad(GstPad* pad, GstBin* bin) {
    auto pin = std::make_unique<GraphPin>();
    pin->owner_ = this;
    pin->name_ = PinName(pad);
    pin->direction_ = GST_PAD_IS_SRC(pad) ? PINDIR_OUTPUT : PINDIR_INPUT;
    pin->category_ = PinCategory(pad);
    pin->pad_ = GST_PAD(gst_object_ref(pad));
    if (pin->direction_ == PINDIR_OUTPUT && !(pin->category_ == GUID_NULL) && bin) {
        // A capture pin's format is held by a capsfilter right after the pad: links are made on it.
        std::string holderName = name_ + ": " + pin->name_ + " format";
        GstElement* holder = gst_element_factory_make("capsfilter", holderName.c_str());
        if (holder) {
            gst_bin_add(bin, holder);
            GstPad* sink = gst_element_get_static_pad(holder, "sink");
            gst_pad_link(pad, sink);
            gst_object_unref(sink);
            pin->config_ = std::make_unique<StreamConfig>();
            pin->config_->devicePad_ = GST_PAD(gst_object_ref(pad));
            pin->config_->capsfilter_ = GST_ELEMENT(gst_object_ref(holder));
            // Links must now start behind the capsfilter, so the pin swaps the device pad for the
            // holder's source pad. config_ keeps its own reference to the device pad for caps
            // queries.
            gst_object_unref(pin->pad_);
            pin->pad_ = gst_element_get_static_pad(holder, "src");
        }
    }
    pins_.push_back(std::move(pin));
}

void Filter::onPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* filter = static_cast<Filter*>(self);
    std::lock_guard lock(filter->pinsMutex_);
    for (auto& p : filter->pins_)
        if (p->pad_ == pad) return;
    filter->addPad(pad, nullptr);
}

}  // namespace media
