#include "ui/TForm2.h"

#include "ui/formGeometry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <algorithm>

namespace kelvanorix {

namespace {

constexpr int pathRole = Qt::UserRole;

// The file systems the machine has mounted, root first; on Windows the drives.
QStringList mountedFolders() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return roots;
}

} // namespace

TForm2::TForm2(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      DriveComboBox1(new QComboBox(this)), DirectoryListBox1(new QListWidget(this)),
      Label2(new QLabel("Output format:", this)),
      RadioButton1(new QRadioButton(".wav series", this)),
      RadioButton2(new QRadioButton(".sf2 multisample", this)),
      Label1(new QLabel("Base filename (without extension)", this)), Edit1(new QLineEdit(this)),
      Button2(new QPushButton("&Cancel", this)), Button1(new QPushButton("&Save", this)) {
    setObjectName("TForm2");
    setWindowTitle("Select directory");
    const std::pair<QObject*, const char*> names[] = {{DriveComboBox1, "DriveComboBox1"},
                                                      {DirectoryListBox1, "DirectoryListBox1"},
                                                      {Label2, "Label2"},
                                                      {RadioButton1, "RadioButton1"},
                                                      {RadioButton2, "RadioButton2"},
                                                      {Label1, "Label1"},
                                                      {Edit1, "Edit1"},
                                                      {Button2, "Button2"},
                                                      {Button1, "Button1"}};
    for (const auto& [control, name] : names)
        control->setObjectName(name);
    const formGeometry g(*this);
    g.place(DriveComboBox1, 8, 8, 153, 19);
    g.place(DirectoryListBox1, 8, 32, 305, 209);
    g.placeLabel(Label2, 8, 248);
    g.place(RadioButton1, 8, 264, 113, 17);
    g.place(RadioButton2, 8, 280, 113, 17);
    g.placeLabel(Label1, 8, 304);
    g.place(Edit1, 8, 320, 305, 21);
    g.place(Button2, 184, 352, 59, 25);
    g.place(Button1, 256, 352, 59, 25);
    setFixedSize(g(321), g(381));
    RadioButton2->setChecked(true);
    for (QPushButton* button : {Button1, Button2})
        button->setAutoDefault(false); // Enter belongs to the base-name box
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Button2);

    folder = QDir::currentPath();
    fillDrives();
    fillFolders();
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm2::DriveComboBox1Change);
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TForm2::openItem);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm2::Edit1KeyDown);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::fillDrives() {
    DriveComboBox1->clear();
    const QStringList roots = mountedFolders();
    DriveComboBox1->addItems(roots);
    // The drive of the open folder: the longest mount point that holds it.
    int shown = 0;
    for (int i = 0; i < roots.size(); ++i) {
        const QString root = roots[i].endsWith('/') ? roots[i] : roots[i] + '/';
        if ((folder + '/').startsWith(root) && roots[i].size() >= roots[shown].size())
            shown = i;
    }
    DriveComboBox1->setCurrentIndex(shown);
}

// The folders from the root down to the open one, then the folders inside it, indented.
void TForm2::fillFolders() {
    DirectoryListBox1->clear();
    QStringList chain;
    for (QDir dir(folder);; dir.cdUp()) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot())
            break;
    }
    int depth = 0;
    const auto add = [this](const QString& path, int indent) {
        const QString name = QDir(path).isRoot() ? path : QDir(path).dirName();
        auto* item = new QListWidgetItem(QString(indent * 2, ' ') + name, DirectoryListBox1);
        item->setData(pathRole, path);
        return item;
    };
    for (const QString& path : chain)
        DirectoryListBox1->setCurrentItem(add(path, depth++));
    const QDir open(folder);
    for (const QString& child : open.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        add(open.absoluteFilePath(child), depth);
}

void TForm2::openFolder(const QString& path) {
    const QString absolute = QDir(path).absolutePath();
    if (!QDir(absolute).exists())
        return;
    folder = absolute;
    QDir::setCurrent(folder);
    fillFolders();
}

void TForm2::openItem(QListWidgetItem* item) {
    if (item)
        openFolder(item->data(pathRole).toString());
}

void TForm2::DriveComboBox1Change(int index) {
    if (index >= 0)
        openFolder(DriveComboBox1->itemText(index));
}

void TForm2::Edit1KeyDown() {
    Button1Click();
}

void TForm2::Button1Click() {
    outDirectory = QDir::toNativeSeparators(folder).toStdString();
    outBaseName = Edit1->text().toStdString();
    outSoundFont = RadioButton2->isChecked();
    accept();
}

void TForm2::Button2Click() {
    outBaseName.clear();
    outSoundFont = RadioButton2->isChecked();
    reject();
}

} // namespace kelvanorix
