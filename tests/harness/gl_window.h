// A GL window of its own on the harness's private X server, with the visual
// the host asks for in its own window (RGBA, depth, double buffer), for tests
// and benchmarks that drive an effect's GL code in their own process. Start
// with GlWindow::open().
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct __GLXcontextRec;

namespace xharness {

class GlWindow {
public:
    // A mapped width x height window with a current direct context; false
    // (and a message on stderr) when the server offers no such visual.
    bool open(int width, int height);
    ~GlWindow();

    // The back buffer's RGB pixels, bottom row first.
    std::vector<unsigned char> read_back() const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    ::__GLXcontextRec* context_ = nullptr;  // GLXContext, without the GL headers here
    int width_ = 0, height_ = 0;
};

}  // namespace xharness
