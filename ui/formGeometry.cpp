/*
 * Scales pixel layouts by one factor, fixed at construction from a widget's font and never below
 * 1, so layouts grow but don't shrink.
 */
#include "ui/formGeometry.h"

#include <QFontMetrics>
#include <algorithm>

namespace kelvanorix {

namespace {
// The line height of the 8-point font the forms were drawn for.
constexpr double originalLineHeight = 13.0;
} // namespace

formGeometry::formGeometry(const QWidget& reference, std::initializer_list<fittedText> texts) {
    const QFontMetrics metrics(reference.font());
    factor = std::max(1.0, metrics.height() / originalLineHeight);
    for (const fittedText& t : texts)
        factor = std::max(factor, metrics.horizontalAdvance(t.text) / static_cast<double>(t.room));
}

void formGeometry::place(QWidget* widget, int left, int top, int width, int height) const {
    widget->setGeometry((*this)(left), (*this)(top), (*this)(width), (*this)(height));
}

void formGeometry::placeLabel(QWidget* label, int left, int top) const {
    label->adjustSize();
    label->move((*this)(left), (*this)(top));
}

} // namespace kelvanorix
