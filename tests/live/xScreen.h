#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace kelvanorix::testing {

// The test's X server, as a test looks at it (Xlib stays inside: its names clash with the
// test framework's).
class xScreen {
public:
    xScreen();
    ~xScreen();
    xScreen(const xScreen&) = delete;
    xScreen& operator=(const xScreen&) = delete;

    bool opened() const { return display != nullptr; }
    // How many colours the screen shows, every other pixel read.
    std::size_t colours();
    // The size of the top-level window called name, or 0 by 0.
    std::pair<int, int> sizeOf(const std::string& name);
    // Asks the window called name to close, as a window manager's close box does.
    void close(const std::string& name);

private:
    void* display;
};

} // namespace kelvanorix::testing
