// The editor of a VST3 plugin: its controller's view, embedded in a window the caller owns, with
// the timers and file descriptors it registered on the frame's run loop served while it idles.
#include "vst3host/vst3Machine.h"

namespace kelvanorix {

using namespace vst3;

namespace {

#ifdef _WIN32
constexpr const char* platformType = kPlatformTypeHWND;
#else
constexpr const char* platformType = kPlatformTypeX11EmbedWindowID;
#endif
constexpr int fallbackWidth = 400;
constexpr int fallbackHeight = 300;

} // namespace

bool vst3Machine::hasEditor() const {
    return controller.get() != nullptr && hasView;
}

std::string vst3Machine::openEditor(void* parent, int& width, int& height) {
    if (!hasEditor())
        return "This plugin has no editor of its own.";
    if (view)
        closeEditor();
    view = comPtr<IPlugView>(controller->createView("editor"));
    if (!view || view->isPlatformTypeSupported(platformType) != kResultTrue) {
        view.reset();
        return "This plugin has no editor of its own.";
    }
    frame.resized = [this](int w, int h) {
        if (editorResized)
            editorResized(w, h);
    };
    view->setFrame(&frame);
    if (view->attached(parent, platformType) != kResultOk) {
        view->setFrame(nullptr);
        view.reset();
        return "The plugin's editor would not go into the window.";
    }
    ViewRect size{};
    width = fallbackWidth;
    height = fallbackHeight;
    if (view->getSize(&size) == kResultOk && size.right > size.left && size.bottom > size.top) {
        width = size.right - size.left;
        height = size.bottom - size.top;
    }
    return {};
}

void vst3Machine::idleEditor() {
    if (view)
        frame.serve();
}

void vst3Machine::closeEditor() {
    if (!view)
        return;
    view->removed();
    view->setFrame(nullptr);
    view.reset();
    frame.resized = nullptr;
}

} // namespace kelvanorix
