#pragma once

#include "lv2host/lv2Catalogue.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kelvanorix {

// What the window's Load button opens: the instruments installed, VST 2 and LV2, as one scan
// found them, and Browse… for a file of any other. Choosing gives what names the plugin: a VST
// library's path or an LV2 plugin's URI.
class pluginChooser : public QDialog {
    Q_OBJECT
public:
    // browse: the file dialog, giving a path or nothing.
    pluginChooser(QWidget* owner, const std::vector<installedPlugin>& instruments,
                  std::function<QString()> browse);

    // The plugin chosen, once the dialog is accepted; empty when none was.
    const QString& chosen() const { return choice; }

    QLineEdit* SearchEdit; // typing shows the rows that hold what is typed
    // Name, Format, Where, and Sound: "silent on a probe note" for an instrument that needs
    // samples or a preset loaded first; sorted without regard to case.
    QTreeWidget* InstalledList;
    QPushButton* BrowseButton;
    QPushButton* OpenButton;

private:
    void search(const QString& text);
    void open(const QString& plugin);

    std::function<QString()> browse;
    QString choice;
};

} // namespace kelvanorix
