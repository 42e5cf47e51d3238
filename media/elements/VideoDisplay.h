#pragma once
// The picture on a display: the video window is a child of the owner's native (X11) window at the
// video window's rectangle, shown and hidden with it; a real video sink (ximagesink through
// GstVideoOverlay) draws into it, in a small pipeline of its own that the renderer hands each frame
// to. The host calls XInitThreads() first.

#include <gst/gst.h>

#include <cstdint>

namespace media::elements {

class VideoDisplay {
  public:
    ~VideoDisplay();

    // False when there is no display (no X server, no video sink): the renderer stays headless.
    bool Open(uint64_t window, const GstCaps* caps);
    void Close();
    bool IsOpen() const { return pipeline_ != nullptr; }
    uint64_t Window() const { return window_; }
    // The rectangle in the owner's client area (an empty one keeps the picture's size) and whether
    // the window shows.
    void Place(int32_t left, int32_t top, int32_t width, int32_t height, bool visible);
    void Show(GstBuffer* frame);

  private:
    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
    GstElement* size_ = nullptr;
    GstElement* sink_ = nullptr;
    uint64_t window_ = 0;  // the owner's
    void* x_ = nullptr;    // our connection to the display
    unsigned long child_ = 0;
    int32_t width_ = 0, height_ = 0;
};

}  // namespace media::elements
