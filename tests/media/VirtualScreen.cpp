/*
 * Starts a private Xvfb process, learns its display number through a pipe and keeps one Xlib
 * connection to it for making windows and reading their pixels. The constructor reports failure
 * only by leaving that connection null, so ok() has to be checked before the window calls, which
 * use it unchecked. The destructor closes the connection first and then ends the server.
 */
#include "VirtualScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

VirtualScreen::VirtualScreen() {
    XInitThreads();
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Leaves the forked child without running the parent's exit handlers. Its pipe end closes
        // too, so the parent reads no number.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file if the
    // server died.
    close(fds[1]);
    // Xvfb writes its display number and a newline once it listens.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    // At most 50 tries 100 ms apart, about 5 s.
    for (int i = 0; i < 50 && !display_; ++i) {  // a just-started server may refuse the first connection
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

VirtualScreen::~VirtualScreen() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
    // A failed fork leaves -1, which kill() would take as every process it may signal.
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

uint64_t VirtualScreen::CreateWindow(int width, int height) {
    auto* d = static_cast<Display*>(display_);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, 0, BlackPixel(d, 0));
    XMapWindow(d, w);
    // Waits until the server has handled the requests, so the id is valid for other connections.
    XSync(d, False);
    return w;
}

void VirtualScreen::DestroyWindow(uint64_t window) {
    auto* d = static_cast<Display*>(display_);
    XDestroyWindow(d, window);
    XSync(d, False);
}

std::vector<uint32_t> VirtualScreen::Capture(uint64_t window, int width, int height) {
    auto* d = static_cast<Display*>(display_);
    std::vector<uint32_t> out;
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
}

}  // namespace testsupport
