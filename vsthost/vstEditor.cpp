// The plugin's own editor: opened inside a window the caller owns, idled while it shows, and
// closed before that window goes.

#include "vsthost/vstMachine.h"

namespace kelvanorix {

using namespace vst;

namespace {

constexpr int fallbackWidth = 400;
constexpr int fallbackHeight = 300;

} // namespace

bool vstMachine::hasEditor() const {
    return effect != nullptr && opened && (effect->flags & effFlagsHasEditor) != 0;
}

std::string vstMachine::openEditor(void* parent, int& width, int& height) {
    if (!hasEditor())
        return "This plugin has no editor of its own.";
    if (editing)
        closeEditor();
    // Some plugins give their size only once open, others only before: ask both times. A
    // plugin may ask for another size while it opens.
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    editing = true;
    askedSize = {0, 0};
    dispatch(effEditOpen, 0, 0, parent);
    rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    width = fallbackWidth;
    height = fallbackHeight;
    if (rect != nullptr && rect->right > rect->left && rect->bottom > rect->top) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
    if (askedSize.first > 0) {
        width = askedSize.first;
        height = askedSize.second;
    }
    return {};
}

void vstMachine::idleEditor() {
    if (editing)
        dispatch(effEditIdle);
}

void vstMachine::closeEditor() {
    if (!editing)
        return;
    editing = false;
    dispatch(effEditClose);
}

void vstMachine::resizeRequested(int width, int height) {
    if (!editing || width <= 0 || height <= 0)
        return;
    askedSize = {width, height};
    if (editorResized)
        editorResized(width, height);
}

} // namespace kelvanorix
