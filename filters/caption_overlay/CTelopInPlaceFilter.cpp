/*
 * Holds the caption settings, answers the host's get and set calls, and paints the label and title
 * into each frame. Setters write under captionLock_, and Transform holds the same lock while it
 * draws. Title text, size and weight go through changeTitle, which lays the glyphs out in advance,
 * so Transform only paints stored records, while the label's glyphs are fetched anew for each
 * frame. Label top and title offset are stored values, so a change of format, title size, wide
 * offset or half height must be followed by geometry_.recompute. Where both mutexes are taken,
 * layoutMutex_ comes first.
 */
#include "CTelopInPlaceFilter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "CaptionPainter.h"
#include "PixelWriter.h"
#include "glyphs/FontGlyphSource.h"

namespace scrivlet {
namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr platform::ScreenSize kWideScreen{1280, 768};

bool acceptable(const VideoFormat& format) {
    return (format.format == PixelFormat::Yuy2 || format.format == PixelFormat::Bgr24) && format.width > 0 &&
           format.height > 0;
}

// The field arrives by reference, so its value is read only once the lock is held, although
// callers name it before locking.
template <typename T>
HRESULT readField(std::mutex& lock, T* out, const T& field) {
    if (!out) return E_POINTER;
    std::lock_guard guard(lock);
    *out = field;
    return S_OK;
}

}  // namespace

CTelopInPlaceFilter::CTelopInPlaceFilter(Dependencies dependencies)
    : glyphs_(dependencies.glyphs ? std::move(dependencies.glyphs) : platform::systemGlyphSource()),
      screenSize_(dependencies.screenSize ? std::move(dependencies.screenSize) : platform::screenSize),
      titleColour_(makeCaptionColour(kWhite)),
      boxColour_(makeCaptionColour(kBlack)) {
    std::optional<uint32_t> stored;
    if (dependencies.readTelopChColor) stored = dependencies.readTelopChColor();
    labelColour_ = makeCaptionColour(telopChColor(stored));
    // With the 24-row default title this gives 24 / 4 + 48 + 2 = 56 for the title offset and 20
    // for the label top.
    geometry_.recompute(titleSize_);
}

HRESULT CTelopInPlaceFilter::GetTelopMode(uint32_t* mode) {
    return readField(captionLock_, mode, labelMode_);
}

// Returns 1 and keeps the old mode when the value is above TELOP_MODE_CABLE. A result of 9 is no
// refusal: the mode is already stored, and the channel lies outside 13..62, as the initial channel
// 1 does. Both codes are positive, so SUCCEEDED() holds for them and a caller must compare with 0.
HRESULT CTelopInPlaceFilter::SetTelopMode(uint32_t mode) {
    std::lock_guard lock(captionLock_);
    if (mode > TELOP_MODE_CABLE) return 1;
    labelMode_ = mode;
    return labelChannel_ < 13 || labelChannel_ > 62 ? 9 : 0;
}

HRESULT CTelopInPlaceFilter::GetTelopChannel(uint32_t* channel) {
    return readField(captionLock_, channel, labelChannel_);
}

HRESULT CTelopInPlaceFilter::SetTelopChannel(uint32_t channel) {
    std::lock_guard lock(captionLock_);
    if (channel < 1 || channel > 999) return 1;
    labelChannel_ = channel;
    return 0;
}

HRESULT CTelopInPlaceFilter::IsTelopEnabled(uint32_t* enabled) {
    return readField(captionLock_, enabled, labelEnabled_);
}

HRESULT CTelopInPlaceFilter::EnableTelop(uint32_t enable) {
    std::lock_guard lock(captionLock_);
    labelEnabled_ = enable;
    return S_OK;
}

HRESULT CTelopInPlaceFilter::SetTitleColor(COLORREF colour) {
    std::lock_guard lock(captionLock_);
    if (colour != titleColour_.ref) titleColour_ = makeCaptionColour(colour);
    return S_OK;
}

HRESULT CTelopInPlaceFilter::GetTitleColor(COLORREF* colour) {
    return readField(captionLock_, colour, titleColour_.ref);
}

HRESULT CTelopInPlaceFilter::SetTitle(const char* text) {
    if (!text) return E_POINTER;
    // Looks at no more than 260 bytes, enough to tell a title of 259 bytes from a longer one.
    const size_t length = strnlen(text, kMaxTitleBytes + 1);
    if (length > kMaxTitleBytes) return E_INVALIDARG;
    std::string newText(text, length);
    // The whole text decides: serial titles often share their first ten bytes.
    changeTitle([&](TitleState& title) {
        if (title.text == newText) return false;
        title.text = std::move(newText);
        return true;
    });
    return S_OK;
}

// Takes layoutMutex_ as well, so a title change still being laid out cannot put its text back
// after the clear. Size and weight stay, and the geometry depends on the size alone, so it needs
// no recompute.
HRESULT CTelopInPlaceFilter::ClearTitle() {
    std::lock_guard host(layoutMutex_);
    std::lock_guard lock(captionLock_);
    titleText_.clear();
    title_.clear();
    return S_OK;
}

HRESULT CTelopInPlaceFilter::GetTitleFontSize(uint32_t* size) {
    return readField(captionLock_, size, titleSize_);
}

HRESULT CTelopInPlaceFilter::SetTitleFontSize(uint32_t size) {
    if (size < 8 || size > 32) return E_INVALIDARG;
    changeTitle([&](TitleState& title) {
        if (title.size == size) return false;
        title.size = size;
        return true;
    });
    return S_OK;
}

HRESULT CTelopInPlaceFilter::GetTitleBGColor(COLORREF* colour) {
    return readField(captionLock_, colour, boxColour_.ref);
}

HRESULT CTelopInPlaceFilter::DisableTitleBG(uint32_t) {
    std::lock_guard lock(captionLock_);
    boxEnabled_ = 0;
    return S_OK;
}

// Switches the box on even when the colour is unchanged; DisableTitleBG keeps the colour for
// later.
HRESULT CTelopInPlaceFilter::SetTitleBGColor(COLORREF colour) {
    std::lock_guard lock(captionLock_);
    if (colour != boxColour_.ref) boxColour_ = makeCaptionColour(colour);
    boxEnabled_ = 1;
    return S_OK;
}

HRESULT CTelopInPlaceFilter::IsBoldTitle(uint32_t* bold) {
    return readField(captionLock_, bold, bold_);
}

HRESULT CTelopInPlaceFilter::SetBoldTitle(uint32_t bold) {
    changeTitle([&](TitleState& title) {
        if (title.bold == bold) return false;
        title.bold = bold;
        return true;
    });
    return S_OK;
}

HRESULT CTelopInPlaceFilter::GetTelopFontSize(uint32_t* size) {
    return readField(captionLock_, size, labelSize_);
}

HRESULT CTelopInPlaceFilter::SetTelopFontSize(uint32_t size) {
    std::lock_guard lock(captionLock_);
    labelSize_ = size;
    // The font height is signed, so a size above the int32_t maximum is capped instead of turning
    // negative.
    labelFont_.height = static_cast<int32_t>(std::min<uint32_t>(size, std::numeric_limits<int32_t>::max()));
    return S_OK;
}

HRESULT CTelopInPlaceFilter::IsWide(uint32_t* offset) {
    return readField(captionLock_, offset, geometry_.wideOffset);
}

HRESULT CTelopInPlaceFilter::SetWide(uint32_t wide) {
    if (screenSize_() != kWideScreen) return 1;
    std::lock_guard lock(captionLock_);
    if ((wide != 0) != (geometry_.wideOffset != 0)) {
        // The offset is 3/32 of the input width, rounded down: 720 gives 67. The product is taken
        // in 64 bits so that it cannot overflow. Before a format is accepted the width is 0, and
        // so is the offset.
        geometry_.wideOffset = wide ? static_cast<uint32_t>(uint64_t{geometry_.inputWidth} * 3 / 32) : 0;
        geometry_.recompute(titleSize_);
    }
    return 0;
}

HRESULT CTelopInPlaceFilter::IsD1(uint32_t* halfHeight) {
    return readField(captionLock_, halfHeight, geometry_.halfHeight);
}

HRESULT CTelopInPlaceFilter::SetD1(uint32_t halfHeight) {
    std::lock_guard lock(captionLock_);
    if (halfHeight != geometry_.halfHeight) {
        geometry_.halfHeight = halfHeight;
        geometry_.recompute(titleSize_);
    }
    return S_OK;
}

HRESULT CTelopInPlaceFilter::GetTelopColor(COLORREF* colour) {
    return readField(captionLock_, colour, labelColour_.ref);
}

HRESULT CTelopInPlaceFilter::SetTelopColor(COLORREF colour) {
    std::lock_guard lock(captionLock_);
    if (colour != labelColour_.ref) labelColour_ = makeCaptionColour(colour);
    return S_OK;
}

HRESULT CTelopInPlaceFilter::CheckInputType(const VideoFormat& format) {
    if (!acceptable(format)) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(captionLock_);
    // Must run before recompute, which reads the margins and half height set here. It replaces a
    // value given through SetD1 but leaves the wide offset alone. A refused format has returned by
    // now and changes nothing.
    geometry_.takeFormat(format);
    geometry_.recompute(titleSize_);
    return S_OK;
}

HRESULT CTelopInPlaceFilter::CheckTransform(const VideoFormat& input, const VideoFormat& output) const {
    return acceptable(input) && output == input ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Copies both font requests under the lock and checks them without it, so frames are not held up
// meanwhile. The title font is checked only when the label font passes, and success empties
// startError_.
HRESULT CTelopInPlaceFilter::StartStreaming() {
    platform::FontRequest label, title;
    {
        std::lock_guard lock(captionLock_);
        label = labelFont_;
        title = titleFont(titleSize_, bold_);
    }
    std::string problem = glyphs_->checkFont(label);
    if (problem.empty()) problem = glyphs_->checkFont(title);
    std::lock_guard lock(captionLock_);
    startError_ = problem;
    return problem.empty() ? S_OK : E_FAIL;
}

std::string CTelopInPlaceFilter::StartError() const {
    std::lock_guard lock(captionLock_);
    return startError_;
}

bool CTelopInPlaceFilter::HasCaptions() const {
    std::lock_guard lock(captionLock_);
    return labelEnabled_ || !titleText_.empty();
}

void CTelopInPlaceFilter::Transform(const VideoFrame& frame) {
    std::lock_guard lock(captionLock_);
    const PixelWriter out(frame);
    // The label goes first, so the title covers it where they overlap.
    if (labelEnabled_)
        drawLabel(out, *glyphs_, labelText(), {labelFont_, labelSize_, titleSize_, labelColour_}, geometry_);
    if (!titleText_.empty())
        drawTitle(out, title_, {titleSize_, titleColour_, boxColour_, boxEnabled_ != 0}, geometry_);
}

CaptionGeometry CTelopInPlaceFilter::Geometry() const {
    std::lock_guard lock(captionLock_);
    return geometry_;
}

TitleLayout CTelopInPlaceFilter::TitleRecords() const {
    std::lock_guard lock(captionLock_);
    return title_;
}

CaptionColour CTelopInPlaceFilter::LabelColour() const {
    std::lock_guard lock(captionLock_);
    return labelColour_;
}

platform::FontRequest CTelopInPlaceFilter::titleFont(uint32_t size, uint32_t bold) {
    return {kLabelFace, static_cast<int32_t>(size), bold ? 700 : 400, platform::kShiftJisCharSet};
}

// layoutMutex_ is held from the snapshot to the swap; otherwise two changes could start from the
// same state and the later one would undo the earlier. The layout runs without captionLock_, so
// Transform can go on drawing the old title. The members are written only after the layout is
// done, so an exception from it leaves the old title whole. edit runs under captionLock_, which is
// not recursive, and must not call a method that takes it.
void CTelopInPlaceFilter::changeTitle(const std::function<bool(TitleState&)>& edit) {
    std::lock_guard host(layoutMutex_);
    TitleState next;
    {
        std::lock_guard lock(captionLock_);
        next = {titleText_, titleSize_, bold_};
        if (!edit(next)) return;
    }
    TitleLayout layout;
    if (!next.text.empty())
        layout = layOutTitle(*glyphs_, titleFont(next.size, next.bold), next.text, next.size);
    std::lock_guard lock(captionLock_);
    titleText_ = std::move(next.text);
    titleSize_ = next.size;
    bold_ = next.bold;
    title_ = std::move(layout);
    geometry_.recompute(titleSize_);
}

// Channel 13 reads "C13" in cable mode and "13ch" in the default case; the other two modes ignore
// the channel.
std::string CTelopInPlaceFilter::labelText() const {
    switch (labelMode_) {
        case TELOP_MODE_SVIDEO:
            return "S1";
        case TELOP_MODE_VIDEO:
            return "V1";
        case TELOP_MODE_CABLE:
            return "C" + std::to_string(labelChannel_);
        default:
            return std::to_string(labelChannel_) + "ch";
    }
}

}  // namespace scrivlet
