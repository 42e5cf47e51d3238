#pragma once
// The caption overlay: draws the channel label and the programme title into every frame that
// passes. A media element wraps it: it hands over the negotiated format (CheckInputType,
// CheckTransform), calls StartStreaming when it starts and Transform on each writable frame.
// One lock (the caption lock) guards the state; Transform takes it for each frame, so a frame
// never sees a change half made.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CaptionColour.h"
#include "CaptionGeometry.h"
#include "ITelopInPlace.h"
#include "TitleLayout.h"
#include "glyphs/GlyphSource.h"
#include "screen/ScreenSize.h"

namespace scrivlet {

inline constexpr char kLabelFace[] = "ＭＳ ゴシック";
inline constexpr size_t kMaxTitleBytes = 259;

class CTelopInPlaceFilter final : public ITelopInPlace {
  public:
    struct Dependencies {
        std::shared_ptr<platform::GlyphSource> glyphs;              // null: the system's fonts
        std::function<std::optional<uint32_t>()> readTelopChColor;  // the stored "TelopChColor"; empty: none
        std::function<platform::ScreenSize()> screenSize;           // empty: platform::screenSize
    };

    explicit CTelopInPlaceFilter(Dependencies dependencies = {});
    CTelopInPlaceFilter(const CTelopInPlaceFilter&) = delete;
    CTelopInPlaceFilter& operator=(const CTelopInPlaceFilter&) = delete;

    // ITelopInPlace
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT GetTelopMode(uint32_t* mode) override;
    HRESULT SetTelopMode(uint32_t mode) override;
    HRESULT GetTelopChannel(uint32_t* channel) override;
    HRESULT SetTelopChannel(uint32_t channel) override;
    HRESULT IsTelopEnabled(uint32_t* enabled) override;
    HRESULT EnableTelop(uint32_t enable) override;
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT SetTitleColor(COLORREF colour) override;
    HRESULT GetTitleColor(COLORREF* colour) override;
    HRESULT SetTitle(const char* text) override;
    HRESULT ClearTitle() override;
    HRESULT GetTitleFontSize(uint32_t* size) override;
    HRESULT SetTitleFontSize(uint32_t size) override;
    HRESULT GetTitleBGColor(COLORREF* colour) override;
    HRESULT DisableTitleBG(uint32_t ignored) override;
    HRESULT SetTitleBGColor(COLORREF colour) override;
    HRESULT IsBoldTitle(uint32_t* bold) override;
    HRESULT SetBoldTitle(uint32_t bold) override;
    HRESULT GetTelopFontSize(uint32_t* size) override;
    HRESULT SetTelopFontSize(uint32_t size) override;
    HRESULT IsWide(uint32_t* offset) override;
    HRESULT SetWide(uint32_t wide) override;
    HRESULT IsD1(uint32_t* halfHeight) override;
    HRESULT SetD1(uint32_t halfHeight) override;
    HRESULT GetTelopColor(COLORREF* colour) override;
    HRESULT SetTelopColor(COLORREF colour) override;

    // Stream side. CheckInputType takes margins and half height from each accepted format.
    HRESULT CheckInputType(const VideoFormat& format);
    // The output format must equal the input format: the frame's bytes are drawn into as they are.
    HRESULT CheckTransform(const VideoFormat& input, const VideoFormat& output) const;
    // E_FAIL, with StartError() saying why, when the caption fonts are not installed.
    HRESULT StartStreaming();
    std::string StartError() const;
    // False when a frame would pass unchanged (label off, no title): the element can pass it through.
    bool HasCaptions() const;
    void Transform(const VideoFrame& frame);

    // Views of the state, for tests and diagnostics.
    CaptionGeometry Geometry() const;
    TitleLayout TitleRecords() const;
    CaptionColour LabelColour() const;

  private:
    struct TitleState {
        std::string text;
        uint32_t size;
        uint32_t bold;
    };
    static platform::FontRequest titleFont(uint32_t size, uint32_t bold);
    // A change of text, size or weight: edit (false: nothing to change) sees the current state under
    // the caption lock; the title is laid out outside it and swapped in whole with the change.
    void changeTitle(const std::function<bool(TitleState&)>& edit);
    std::string labelText() const;  // caller holds the caption lock

    const std::shared_ptr<platform::GlyphSource> glyphs_;
    const std::function<platform::ScreenSize()> screenSize_;

    // Serialises the host's title changes, which lay the title out outside the caption lock and
    // swap the result in under it. Taken before the caption lock.
    std::mutex layoutMutex_;
    mutable std::mutex captionLock_;

    uint32_t labelEnabled_ = 1;
    uint32_t labelChannel_ = 1;
    uint32_t labelMode_ = TELOP_MODE_CHANNEL;
    uint32_t labelSize_ = 48;
    platform::FontRequest labelFont_{kLabelFace, 48, 400, platform::kShiftJisCharSet};
    uint32_t titleSize_ = 24;
    uint32_t bold_ = 0;
    CaptionColour titleColour_;
    CaptionColour boxColour_;
    uint32_t boxEnabled_ = 0;
    CaptionColour labelColour_;
    std::string titleText_;
    TitleLayout title_;
    CaptionGeometry geometry_;
    std::string startError_;
};

}  // namespace scrivlet
