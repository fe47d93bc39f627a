/*
 * Puts a plain black, fixed-size X11 window on the screen and notices when its user asks to close
 * it. One native object owns both the connection and the window; open fills a local one and stores
 * it only once the window is mapped. The other methods take an empty pointer to mean that no
 * window is open.
 */
#include "live/editorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace kelvanorix {

struct editorWindow::native {
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;

    // The window goes first, because destroying it needs the connection that is closed next.
    // Either may still be unset when open gives up halfway.
    ~native() {
        if (window != 0)
            XDestroyWindow(display, window);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // Fixed-size editors: the window manager offers no resizing.
    void fixSize(int width, int height) {
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(display, window, &hints);
    }
};

editorWindow::editorWindow() = default;

editorWindow::~editorWindow() = default;

std::string editorWindow::open(const std::string& title, int width, int height) {
    // Only one window exists at a time, so a second open replaces the first.
    close();
    auto made = std::make_unique<native>();
    made->display = XOpenDisplay(nullptr);
    if (made->display == nullptr)
        return "No display to show the editor on (DISPLAY is not set, or the X server does not "
               "answer).";
    const int screen = DefaultScreen(made->display);
    made->window =
        XCreateSimpleWindow(made->display, RootWindow(made->display, screen), 0, 0,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            BlackPixel(made->display, screen), BlackPixel(made->display, screen));
    XStoreName(made->display, made->window, title.c_str());
    made->deleteWindow = XInternAtom(made->display, "WM_DELETE_WINDOW", False);
    // Without this the window manager would cut the whole X connection when the user closes the
    // window, instead of sending a message.
    XSetWMProtocols(made->display, made->window, &made->deleteWindow, 1);
    // Set before mapping, so the window manager knows the limits when it first places the window.
    made->fixSize(width, height);
    XMapRaised(made->display, made->window);
    // Waits until the server has handled the requests, so the window exists there before handle
    // gives out its id.
    XSync(made->display, False);
    window = std::move(made);
    return {};
}

void* editorWindow::handle() const {
    // The pointer carries the X window id as a number; it must never be dereferenced.
    return window ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->window)) : nullptr;
}

void editorWindow::resize(int width, int height) {
    if (!window || width <= 0 || height <= 0)
        return;
    // The limits move first: while minimum and maximum still hold the old size, a window manager
    // may refuse the new one.
    window->fixSize(width, height);
    XResizeWindow(window->display, window->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(window->display);
}

// Empties the event queue without blocking. False means that there is no window or that closing
// was asked for; the window itself stays until close is called.
bool editorWindow::pump() {
    if (!window)
        return false;
    bool keep = true;
    while (XPending(window->display) > 0) {
        XEvent event;
        XNextEvent(window->display, &event);
        // The message carries the protocol's atom in its first long, so other client messages are
        // passed over.
        if (event.type == ClientMessage &&
            static_cast<Atom>(event.xclient.data.l[0]) == window->deleteWindow)
            keep = false;
    }
    return keep;
}

void editorWindow::close() {
    window.reset();
}

} // namespace kelvanorix
