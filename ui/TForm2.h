#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace kelvanorix {

// The output dialog: the folder to write into, the base file name and the format. It opens at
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
    QRadioButton* RadioButton1;     // ".wav series"
    QRadioButton* RadioButton2;     // ".sf2 multisample"
    QLabel* Label1;                 // "Base filename (without extension)"
    QLineEdit* Edit1;               // the base file name
    QPushButton* Button2;           // "&Cancel"
    QPushButton* Button1;           // "&Save"
    // Around them:
    QLineEdit* PathEdit;          // the open folder as a path; Enter opens what is typed
    QPushButton* NewFolderButton; // "New &folder" inside the folder typed in PathEdit
    QPushButton* BrowseButton;    // "&Browse…": the desktop's own folder dialog
    QRadioButton* RadioButton3;   // ".sfz + .wav series"
    QRadioButton* RadioButton4;   // "Decent Sampler (.dspreset + .wav series)"

    // Asks for a new folder's name, and for a folder in the desktop's dialog; empty answers
    // change nothing. Tests replace them.
    std::function<QString()> askFolderName;
    std::function<QString()> chooseFolder;

    // The answers, read by the main window once the dialog has closed.
    std::string outDirectory; // the open folder, without a trailing separator
    std::string outBaseName;  // empty: cancelled, nothing is written
    bool outSoundFont = false;
    bool outSfz = false;
    bool outDecentSampler = false;
    // The format the dialog offers first: 0 WAV series, 1 bank, 2 SFZ, 3 Decent Sampler.
    void offerFormat(int format);
    int chosenFormat() const;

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

    QString folder;
};

} // namespace kelvanorix
