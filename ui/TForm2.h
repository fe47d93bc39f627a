#pragma once

#include "record/outputFormats.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QCheckBox;

namespace kelvanorix {

// The output dialog: the folder to write into, the base file name and the formats, any of which
// one dump writes from the same recordings. It opens at
// the process's current folder and leaves the process in the folder opened last, so the next
// dialog opens there. "&Save" takes the folder that is open, not the one highlighted.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner);

    // The folder the list has open.
    QString openFolder() const { return folder; }
    // Opens a folder in the list and makes it the process's current folder.
    void openFolder(const QString& path);

    // The controls keep the names of the form this dialog descends from.
    QComboBox* DriveComboBox1;      // the drive (mounted file system) to browse
    QListWidget* DirectoryListBox1; // the folders from the root to the open one, and inside it
    QLabel* Label2;                 // "Output format:"
    // The formats are check boxes under the names the form's choice of one had.
    QCheckBox* RadioButton1; // ".wav series"
    QCheckBox* RadioButton2; // ".sf2 multisample"
    QLabel* Label1;          // "Base filename (without extension)"
    QLineEdit* Edit1;        // the base file name
    QPushButton* Button2;    // "&Cancel"
    QPushButton* Button1;    // "&Save"
    // Around them:
    QLineEdit* PathEdit;          // the open folder as a path; Enter opens what is typed
    QPushButton* NewFolderButton; // "New &folder" inside the folder typed in PathEdit
    QPushButton* BrowseButton;    // "&Browse…": the desktop's own folder dialog
    QCheckBox* RadioButton3;      // ".sfz + .wav series"
    QCheckBox* RadioButton4;      // "Decent Sampler (.dspreset + .wav series)"
    QCheckBox* MultisampleBox;    // "Bitwig multisample (.multisample)"
    QCheckBox* XpmBox;            // "MPC keygroup program (.xpm + .wav series)"

    // Asks for a new folder's name, and for a folder in the desktop's dialog; empty answers
    // change nothing. Tests replace them.
    std::function<QString()> askFolderName;
    std::function<QString()> chooseFolder;

    // The answers, read by the main window once the dialog has closed.
    std::string outDirectory;             // the open folder, without a trailing separator
    std::string outBaseName;              // empty: cancelled, nothing is written
    std::vector<outputFormat> outFormats; // in the order of the table of formats
    // The formats the dialog offers checked; none: the bank.
    void offerFormats(const std::vector<outputFormat>& formats);
    // The formats checked, in the order of the table of formats.
    std::vector<outputFormat> chosenFormats() const;

public slots:
    void DriveComboBox1Change(int index);
    void Edit1KeyDown();
    void Button1Click();
    void Button2Click();

private:
    void layOut();
    void fillDrives();
    void fillFolders();
    void openItem(QListWidgetItem* item);
    void openTypedPath();
    void makeFolder();
    void makeFolderIn(const QString& parent, const QString& name);

    // Each format's box.
    std::vector<std::pair<outputFormat, QCheckBox*>> formatBoxes() const;

    QString folder;
};

} // namespace kelvanorix
