/*
 * Keeps the video window's settings, the last picture and a count of rendered frames for threads
 * that set, stream and draw. The setters raise generation_ with each stored value, so a drawer
 * that polls Window() compares one number to learn whether to apply the record again. The
 * streaming side writes through SetConnected, OnPreroll and OnFrame. One mutex guards everything
 * except the frame count, which is atomic.
 */
#include "VideoRenderer.h"

#include "messages/Window.h"

namespace media::elements {

HRESULT VideoRenderer::put_Owner(platform::HWND owner) {
    std::lock_guard lock(mutex_);
    owner_ = owner;
    ++generation_;
    return S_OK;
}

HRESULT VideoRenderer::get_Owner(platform::HWND* owner) {
    if (!owner) return E_POINTER;
    std::lock_guard lock(mutex_);
    *owner = owner_;
    return S_OK;
}

HRESULT VideoRenderer::put_WindowStyle(int32_t style) {
    std::lock_guard lock(mutex_);
    style_ = style;
    ++generation_;
    return S_OK;
}

HRESULT VideoRenderer::get_WindowStyle(int32_t* style) {
    if (!style) return E_POINTER;
    std::lock_guard lock(mutex_);
    *style = style_;
    return S_OK;
}

HRESULT VideoRenderer::SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) {
    // Refused before anything is stored, so the old rectangle and generation stay. Zero is
    // accepted, and the display then keeps its current size.
    if (width < 0 || height < 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ++generation_;
    return S_OK;
}

HRESULT VideoRenderer::GetWindowPosition(int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
    if (!left || !top || !width || !height) return E_POINTER;
    std::lock_guard lock(mutex_);
    *left = left_;
    *top = top_;
    *width = width_;
    *height = height_;
    return S_OK;
}

HRESULT VideoRenderer::put_Visible(int32_t visible) {
    std::lock_guard lock(mutex_);
    // Any value other than OAFALSE counts as visible, so put_Visible(1) reads back as OATRUE.
    visible_ = visible != OAFALSE;
    ++generation_;
    return S_OK;
}

HRESULT VideoRenderer::get_Visible(int32_t* visible) {
    if (!visible) return E_POINTER;
    std::lock_guard lock(mutex_);
    *visible = visible_ ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT VideoRenderer::put_AutoShow(int32_t autoShow) {
    std::lock_guard lock(mutex_);
    autoShow_ = autoShow != OAFALSE;
    ++generation_;
    return S_OK;
}

HRESULT VideoRenderer::get_AutoShow(int32_t* autoShow) {
    if (!autoShow) return E_POINTER;
    std::lock_guard lock(mutex_);
    *autoShow = autoShow_ ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT VideoRenderer::put_MessageDrain(platform::HWND drain) {
    std::lock_guard lock(mutex_);
    drain_ = drain;
    ++generation_;
    return S_OK;
}

HRESULT VideoRenderer::get_MessageDrain(platform::HWND* drain) {
    if (!drain) return E_POINTER;
    std::lock_guard lock(mutex_);
    *drain = drain_;
    return S_OK;
}

HRESULT VideoRenderer::GetFrameCount(int64_t* frames) {
    if (!frames) return E_POINTER;
    *frames = frames_.load();
    return S_OK;
}

HRESULT VideoRenderer::GetLastFrame(std::vector<uint8_t>* bytes, AM_MEDIA_TYPE* type) {
    if (!bytes) return E_POINTER;
    std::lock_guard lock(mutex_);
    // Set by the first prerolled or rendered frame; until then the outputs are left untouched.
    if (!haveFrame_) return VFW_E_WRONG_STATE;
    *bytes = last_;
    if (type) *type = type_;
    return S_OK;
}

// Copies the record under one lock, so the generation belongs to exactly the values returned with
// it.
VideoRenderer::WindowState VideoRenderer::Window() const {
    std::lock_guard lock(mutex_);
    WindowState w;
    w.nativeWindow = owner_ ? platform::nativeWindowId(owner_) : 0;
    w.left = left_;
    w.top = top_;
    w.width = width_;
    w.height = height_;
    w.visible = visible_;
    w.generation = generation_;
    return w;
}

// Leaves frames_ and visible_ alone: auto-show waits for a rendered frame.
void VideoRenderer::OnPreroll(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    last_.assign(data, data + size);
    haveFrame_ = true;
}

void VideoRenderer::SetConnected(const MediaType& type) {
    std::lock_guard lock(mutex_);
    type_ = type;
}

void VideoRenderer::OnFrame(const uint8_t* data, size_t size) {
    {
        std::lock_guard lock(mutex_);
        last_.assign(data, data + size);
        haveFrame_ = true;
        // The generation rises only when visibility changes. From the initial 1, the first frame
        // makes it 2 and the next leaves it at 2, so a steady stream does not make the display
        // place its window again for each frame.
        if (autoShow_ && !visible_) {
            visible_ = true;
            ++generation_;
        }
    }
    // Counted after the picture is stored, so a reader that sees a count of 5 finds frame 5 or a
    // later one in last_.
    frames_.fetch_add(1);
}

}  // namespace media::elements
