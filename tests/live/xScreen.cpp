/*
 * Reads an X server through Xlib: it counts the colours on the root window, finds top-level
 * windows by title to measure them, and sends them a request to close. The constructor makes the
 * connection, which is kept as a void pointer and turned back into a Display* at each use. The
 * other methods need that connection, so opened() is to be asked first. Windows are looked up anew
 * on each call, and nothing about them is kept in between.
 */
#include "tests/live/xScreen.h"

#include "tests/live/liveTestEnvironment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace kelvanorix::testing {

namespace {

// A window that goes while it is read is no failure of the test's.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

Display* of(void* display) {
    return static_cast<Display*>(display);
}

// Calls visit with each top-level window called name.
void eachWindowCalled(Display* display, const std::string& name,
                      const std::function<void(Window)>& visit) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Lists the direct children of the root only; a window nested inside another one is not looked
    // at.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title && name == title)
            visit(children[i]);
        if (title)
            XFree(title);
    }
    if (children)
        XFree(children);
}

} // namespace

xScreen::xScreen() : display(XOpenDisplay(displayName())) {
    // Right after a client of the server was killed, the server may refuse a connection for a
    // moment.
    for (int i = 0; i < 50 && !display; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = XOpenDisplay(displayName());
    }
    // Xlib's own handler ends the process on a protocol error. The handler set here holds for the
    // whole process, not just for this connection.
    XSetErrorHandler(ignoreErrors);
}

xScreen::~xScreen() {
    if (display)
        XCloseDisplay(of(display));
}

std::size_t xScreen::colours() {
    Display* const d = of(display);
    const Window root = DefaultRootWindow(d);
    XWindowAttributes size;
    XGetWindowAttributes(d, root, &size);
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(size.width),
                              static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> seen;
    // Steps of two both ways read a quarter of the pixels: 640 by 480 takes 320 * 240 = 76800
    // reads.
    for (int y = 0; y < size.height; y += 2)
        for (int x = 0; x < size.width; x += 2)
            seen.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return seen.size();
}

std::pair<int, int> xScreen::sizeOf(const std::string& name) {
    // Stays 0 by 0 if no title matches. If several match, the last one visited wins, which is the
    // topmost, as XQueryTree lists from bottom to top.
    std::pair<int, int> found{0, 0};
    eachWindowCalled(of(display), name, [&](Window w) {
        XWindowAttributes a;
        XGetWindowAttributes(of(display), w, &a);
        found = {a.width, a.height};
    });
    return found;
}

void xScreen::close(const std::string& name) {
    Display* const d = of(display);
    eachWindowCalled(d, name, [d](Window w) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        // Format 32 makes Xlib read the data as longs, hence l[0] below.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        // With an empty event mask the server sends the event to the client that created the
        // window.
        XSendEvent(d, w, False, NoEventMask, &event);
    });
    // XSendEvent only queues the request; without the flush it could stay in this process.
    XFlush(d);
}

} // namespace kelvanorix::testing
