#pragma once

#include <QWidget>
#include <initializer_list>

namespace kelvanorix {

// The forms are laid out in the pixel grid of their original 8-point font. Where the platform's
// font is larger, every place and size grows by the same factor, so the arrangement stays and
// no text is clipped. The factor is the largest by which a line, or one of the given texts, has
// grown over the room the original layout gives it.
class formGeometry {
public:
    struct fittedText {
        const char* text;
        int room; // pixels in the original layout
    };

    explicit formGeometry(const QWidget& reference, std::initializer_list<fittedText> texts = {});

    int operator()(int pixels) const { return static_cast<int>(pixels * factor + 0.5); }
    void place(QWidget* widget, int left, int top, int width, int height) const;
    // A label keeps its own size, grown to its text.
    void placeLabel(QWidget* label, int left, int top) const;

private:
    double factor;
};

} // namespace kelvanorix
