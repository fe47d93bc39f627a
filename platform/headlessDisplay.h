#pragma once

namespace kelvanorix {

// Plugins that draw with Qt (synthv1, padthv1) abort as they load where there is no display, as
// on a cluster's nodes, even when no editor is ever shown. Where there is none (neither DISPLAY
// nor WAYLAND_DISPLAY is set) and the user chose no Qt platform (QT_QPA_PLATFORM), this process
// and the programs it starts take Qt's offscreen platform. Anywhere else, and on Windows, it
// changes nothing. Call it first thing in main, before any other thread runs.
void offerHeadlessDisplay();

} // namespace kelvanorix
