#pragma once
// An X server of its own for a display test (Xvfb), with a window to draw into and screenshots of
// it; the X headers stay in VirtualScreen.cpp (their macros clash with other headers).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class VirtualScreen {
  public:
    VirtualScreen();  // calls XInitThreads() first, as a host of the video sink must
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool ok() const { return display_ != nullptr; }
    const std::string& name() const { return name_; }  // for DISPLAY
    // A mapped black top-level window; its X id.
    uint64_t CreateWindow(int width, int height);
    void DestroyWindow(uint64_t window);
    // 0x00RRGGBB pixels of the window, row by row.
    std::vector<uint32_t> Capture(uint64_t window, int width, int height);

  private:
    pid_t server_ = -1;
    std::string name_;
    void* display_ = nullptr;
};

}  // namespace testsupport
