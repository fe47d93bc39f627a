#pragma once

#include <QDialog>
#include <QString>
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

    QComboBox* DriveComboBox1;
    QListWidget* DirectoryListBox1;
    QLabel* Label2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button2;
    QPushButton* Button1;

    std::string outDirectory;
    std::string outBaseName;
    bool outSoundFont = false;

public slots:
    void DriveComboBox1Change(int index);
    void Edit1KeyDown();
    void Button1Click();
    void Button2Click();

private:
    void fillDrives();
    void fillFolders();
    void openItem(QListWidgetItem* item);

    QString folder;
};

} // namespace kelvanorix
