#pragma once

namespace kelvanorix {

// Shows every user message as a modal message box with an OK button and the given caption.
void installMessageBoxes();

} // namespace kelvanorix
