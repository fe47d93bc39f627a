#pragma once

#include <QDialog>

class QTextBrowser;

namespace kelvanorix {

// Help > "How to sample an instrument": the steps from a plugin to an instrument that plays,
// in a window beside the main one, so that it can stay open while the user follows it.
class howToPage : public QDialog {
    Q_OBJECT
public:
    explicit howToPage(QWidget* owner);

    QTextBrowser* Text;
};

} // namespace kelvanorix
