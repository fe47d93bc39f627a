#pragma once

#include <QPixmap>

namespace kelvanorix {

// The main window's banner, 151 x 42 pixels, drawn rather than stored.
QPixmap bannerPicture();

} // namespace kelvanorix
