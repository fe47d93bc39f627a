#pragma once

#include <memory>
#include <string>

namespace kelvanorix {

// A top-level window of the system's own (X11 on Linux, Win32 on Windows) for a plugin's editor
// to draw into. The plugin gets handle() as its parent window; the window's owner calls pump
// often (some 30 times a second) on the thread that opened it, and closes the plugin's editor
// before the window.
class editorWindow {
public:
    editorWindow();
    ~editorWindow();
    editorWindow(const editorWindow&) = delete;
    editorWindow& operator=(const editorWindow&) = delete;

    // Shows the window with title, of width by height pixels inside its frame: empty when it
    // shows, else why not, for the user ("No display to show the editor on.").
    std::string open(const std::string& title, int width, int height);
    // The system's handle of the window: an X11 Window id, or an HWND.
    void* handle() const;
    // The size inside the frame; the user cannot change it, as most editors keep theirs.
    void resize(int width, int height);
    // Handles what the system sent the window; false once the user asked to close it.
    bool pump();
    void close();
    bool isOpen() const { return window != nullptr; }

private:
    struct native;
    std::unique_ptr<native> window;
};

} // namespace kelvanorix
