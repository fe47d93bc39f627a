// The windows at any size the user gives them, with the platform's font and a large one (and,
// run again by CTest, at 150 % and 200 % scaling): every control shows its whole text, and no
// two controls overlap.

#include "tests/ui/uiTestSupport.h"
#include "ui/TForm2.h"
#include "ui/TForm3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QSpinBox>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

std::string nameOf(const QWidget* w) {
    return (w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName())
        .toStdString();
}

// What would cut a text: a control smaller than it needs, or one that reaches outside its
// parent or over a sibling.
std::vector<std::string> clipped(const QWidget& top) {
    std::vector<std::string> found;
    const auto visible = [&top](const QWidget* w) { return w->isVisibleTo(&top); };
    for (const QWidget* w : top.findChildren<QWidget*>()) {
        // The parts of a spin box or a combo box are theirs to size.
        const QWidget* parent = w->parentWidget();
        if (!visible(w) || w->isWindow() || qobject_cast<const QAbstractSpinBox*>(parent) ||
            qobject_cast<const QComboBox*>(parent))
            continue;
        const auto* label = qobject_cast<const QLabel*>(w);
        const bool needsText = (label && !label->wordWrap() && label->pixmap().isNull()) ||
                               qobject_cast<const QAbstractButton*>(w);
        const QSize need = needsText ? w->sizeHint() : w->minimumSizeHint();
        if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QAbstractSpinBox*>(w) || needsText || label)
            if (w->width() < need.width() || w->height() < need.height())
                found.push_back(nameOf(w) + " is smaller than its text");
        if (parent && !parent->rect().contains(w->geometry()) &&
            parent->metaObject()->className() != std::string("QMainWindow"))
            found.push_back(nameOf(w) + " reaches outside " + nameOf(parent));
    }
    for (const QWidget* parent : top.findChildren<QWidget*>()) {
        std::vector<const QWidget*> children;
        for (const QObject* o : parent->children())
            if (const auto* w = qobject_cast<const QWidget*>(o); w && visible(w) && !w->isWindow())
                children.push_back(w);
        for (std::size_t i = 0; i < children.size(); ++i)
            for (std::size_t j = i + 1; j < children.size(); ++j)
                if (children[i]->geometry().intersects(children[j]->geometry()))
                    found.push_back(nameOf(children[i]) + " overlaps " + nameOf(children[j]));
    }
    return found;
}

class Layout : public testing::WindowTest {
protected:
    void TearDown() override {
        QApplication::setFont(usualFont);
        WindowTest::TearDown();
    }

    // The window at its smallest, at its first size and at a large one.
    void expectNothingClipped(QWidget& top) {
        top.show();
        QApplication::processEvents();
        for (const QSize size : {top.minimumSizeHint(), top.sizeHint(), QSize(1600, 1200)}) {
            top.resize(size);
            QApplication::processEvents();
            EXPECT_EQ(clipped(top), std::vector<std::string>{})
                << nameOf(&top) << " at " << top.width() << "x" << top.height();
        }
        top.hide();
    }

    const QFont usualFont = QApplication::font();
};

TEST_F(Layout, NothingIsClippedWithTheUsualOrALargeFont) {
    for (const int points : {0, 16}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont large = usualFont;
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        TForm1 main;
        main.choosePluginFile = [] { return QString::fromStdString(testing::demoPluginPath()); };
        main.workerProgram.clear();
        main.LoadVSTplugin1Click();
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(wide ? "in columns" : "stacked");
            main.arrangeSettings(wide);
            expectNothingClipped(main);
        }
        TForm2 dialog(&main);
        expectNothingClipped(dialog);
        TForm3 about(&main);
        expectNothingClipped(about);
    }
}

// A laptop's 1366x768 screen with a panel leaves 1366x738: the window starts in columns inside
// it with room for a title bar, shows everything whole there, and a dump's long summary does
// not make it need more. A small screen gets the stacked arrangement, within the screen too.
TEST_F(Layout, TheFirstSizeFitsTheScreen) {
    struct screenCase {
        QRect available;
        bool wide;
    };
    for (const screenCase& c :
         {screenCase{{0, 0, 1366, 738}, true}, screenCase{{0, 0, 1920, 1040}, true},
          screenCase{{0, 0, 800, 1000}, false}}) {
        SCOPED_TRACE(std::to_string(c.available.width()) + "x" +
                     std::to_string(c.available.height()));
        TForm1 main;
        main.fitScreen(c.available);
        EXPECT_EQ(main.settingsAreWide(), c.wide);
        const int tallest = c.available.height() - TForm1::titleBarAllowance;
        EXPECT_LE(main.width(), c.available.width());
        EXPECT_LE(main.height(), tallest);
        main.show();
        QApplication::processEvents();
        EXPECT_EQ(clipped(main), std::vector<std::string>{});
        main.ResultLabel->setText(QString("Wrote 13 files. These notes carry a DC offset: ") +
                                  QString("C-2 v60 (-28.0 dBFS), ").repeated(24));
        main.ResultLabel->show();
        main.OpenFolderButton->show();
        QApplication::processEvents();
        if (c.wide) {
            EXPECT_LE(main.minimumSizeHint().height(), tallest);
        }
        main.hide();
    }
}

} // namespace
} // namespace kelvanorix
