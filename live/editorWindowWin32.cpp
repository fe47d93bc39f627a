/*
 * Makes a Win32 window around an inner area of the size asked for and handles its messages on the
 * owner's thread. A request to close only sets a flag in the window's user data, which pump
 * reports as false; the window itself goes with close or the destructor.
 */
#include "live/editorWindow.h"

#include <windows.h>

namespace kelvanorix {

namespace {

constexpr wchar_t className[] = L"KelvanorixEditor";
// Without a sizing frame or a maximise box, the user cannot change the size.
constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CLOSE) {
        // The owner closes the plugin's editor first; the window only says it was asked.
        SetWindowLongPtrW(window, GWLP_USERDATA, 1);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

bool registerClass() {
    // Runs once per process, since registering the same class name again would fail; a failure is
    // remembered too.
    static const bool registered = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = windowProcedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.lpszClassName = className;
        return RegisterClassW(&c) != 0;
    }();
    return registered;
}

// The outer size of a window whose inside is width by height.
SIZE outerSize(int width, int height) {
    RECT r{0, 0, width, height};
    // Needs the same style the window is made with, as the style decides the frame's thickness;
    // FALSE means no menu bar.
    AdjustWindowRect(&r, style, FALSE);
    return {r.right - r.left, r.bottom - r.top};
}

std::wstring wide(const std::string& text) {
    // With -1 the count includes the ending zero: "ab" gives 3. If the conversion fails, one zero
    // character remains and the title is empty.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), n);
    return result;
}

} // namespace

struct editorWindow::native {
    HWND window = nullptr;
    // Windows lets only the thread that made a window destroy it, so this must run on the thread
    // that called open.
    ~native() {
        if (window != nullptr)
            DestroyWindow(window);
    }
};

editorWindow::editorWindow() = default;

editorWindow::~editorWindow() = default;

std::string editorWindow::open(const std::string& title, int width, int height) {
    close();
    if (!registerClass())
        return "The editor's window could not be made.";
    const SIZE outer = outerSize(width, height);
    auto made = std::make_unique<native>();
    made->window =
        CreateWindowExW(0, className, wide(title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                        outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (made->window == nullptr)
        return "The editor's window could not be made.";
    ShowWindow(made->window, SW_SHOW);
    UpdateWindow(made->window);
    window = std::move(made);
    return {};
}

void* editorWindow::handle() const {
    return window ? window->window : nullptr;
}

void editorWindow::resize(int width, int height) {
    if (!window || width <= 0 || height <= 0)
        return;
    const SIZE outer = outerSize(width, height);
    // The flags make Windows ignore the zero position and the null window order, so only the size
    // changes.
    SetWindowPos(window->window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
}

bool editorWindow::pump() {
    if (!window)
        return false;
    MSG message;
    // No window is named, so messages for the thread's other windows, such as an editor's child
    // windows made on it, are handled too. The call does not wait when none are left.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return GetWindowLongPtrW(window->window, GWLP_USERDATA) == 0;
}

void editorWindow::close() {
    window.reset();
}

} // namespace kelvanorix
