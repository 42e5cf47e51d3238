#pragma once
// The headless video renderer's logic: the window record of the video-window interface, the frame
// count and the last frame. A renderer with a display draws by the same record.

#include <atomic>
#include <mutex>
#include <vector>

#include "IVideoRendererProbe.h"
#include "IVideoWindow.h"

namespace media::elements {

class VideoRenderer : public IVideoWindow, public IVideoRendererProbe {
  public:
    HRESULT put_Owner(platform::HWND owner) override;
    HRESULT get_Owner(platform::HWND* owner) override;
    HRESULT put_WindowStyle(int32_t style) override;
    HRESULT get_WindowStyle(int32_t* style) override;
    HRESULT SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) override;
    HRESULT GetWindowPosition(int32_t* left, int32_t* top, int32_t* width, int32_t* height) override;
    HRESULT put_Visible(int32_t visible) override;
    HRESULT get_Visible(int32_t* visible) override;
    HRESULT put_AutoShow(int32_t autoShow) override;
    HRESULT get_AutoShow(int32_t* autoShow) override;
    HRESULT put_MessageDrain(platform::HWND drain) override;
    HRESULT get_MessageDrain(platform::HWND* drain) override;

    HRESULT GetFrameCount(int64_t* frames) override;
    HRESULT GetLastFrame(std::vector<uint8_t>* bytes, AM_MEDIA_TYPE* type) override;

    // What a display needs of the window record; the generation changes with every setting.
    struct WindowState {
        uint64_t nativeWindow = 0;  // the owner's native window, 0 for none
        int32_t left = 0, top = 0, width = 0, height = 0;
        bool visible = false;
        uint64_t generation = 0;
    };
    WindowState Window() const;

    void SetConnected(const MediaType& type);
    // The streaming side: one frame rendered. Auto-show makes the window visible at the first.
    void OnFrame(const uint8_t* data, size_t size);
    // The picture a paused graph shows: the last frame, not counted as rendered.
    void OnPreroll(const uint8_t* data, size_t size);

  private:
    mutable std::mutex mutex_;
    platform::HWND owner_ = nullptr;
    platform::HWND drain_ = nullptr;
    int32_t style_ = 0;
    int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = false;
    bool autoShow_ = true;
    std::vector<uint8_t> last_;
    bool haveFrame_ = false;
    MediaType type_;
    std::atomic<int64_t> frames_{0};
    uint64_t generation_ = 1;
};

}  // namespace media::elements
