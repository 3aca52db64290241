// GlWindow: its own connection to the private server, so that the harness's
// connection stays free of GL.
#include "tests/harness/gl_window.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <cstdio>

#include "tests/harness/xharness.h"

namespace xharness {

// Connects to the private server, picks a visual, creates a window and a context with it, makes
// the context current on the calling thread and maps the window. Wherever open() stops, the
// connection, window and context gained so far stay in the members, and the destructor releases
// them in reverse order. read_back() reads from the current context, so it needs an open() that
// returned true.
bool GlWindow::open(int width, int height)
{
    display();  // starts the private server
    display_ = XOpenDisplay(display_name().c_str());
    if (!display_)
        return false;
    int attributes[] = {GLX_RGBA,       GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                        GLX_DEPTH_SIZE, 1,            GLX_DOUBLEBUFFER, None};
    const int screen = DefaultScreen(display_);
    XVisualInfo* info = glXChooseVisual(display_, screen, attributes);
    if (!info) {
        std::fprintf(stderr, "no GL visual\n");
        return false;
    }
    const Window root = RootWindow(display_, screen);
    XSetWindowAttributes window_attributes{};
    // X gives BadMatch for a window whose visual differs from its parent's unless it brings a
    // colormap of that visual.
    window_attributes.colormap = XCreateColormap(display_, root, info->visual, AllocNone);
    window_ = XCreateWindow(display_, root, 0, 0, width, height, 0, info->depth, InputOutput,
                            info->visual, CWColormap, &window_attributes);
    context_ = glXCreateContext(display_, info, nullptr, True);
    XFree(info);
    if (!context_ || !glXMakeCurrent(display_, window_, context_)) {
        std::fprintf(stderr, "no GL context\n");
        return false;
    }
    XMapWindow(display_, window_);
    XSync(display_, False);
    width_ = width;
    height_ = height;
    return true;
}

GlWindow::~GlWindow()
{
    if (!display_)
        return;
    if (context_) {
        // GLX puts off destroying a context that is still current, so it is released first.
        glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, context_);
    }
    if (window_)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

std::vector<unsigned char> GlWindow::read_back() const
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width_) * height_ * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    // The default alignment of 4 pads rows: at width 5 a row would take 16 bytes, not the 15 the
    // vector has room for.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace xharness
