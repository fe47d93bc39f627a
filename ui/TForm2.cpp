/*
 * Lets the user pick the folder, base name and formats for a dump's files. The open folder is held
 * in one member, and after construction openFolder is the one method that changes it, moving the
 * process's current folder, the path field and the folder list along with it. The list, the drive
 * box, the typed path, the desktop's dialog and a newly made folder all lead there. Save checks
 * the input, fills the three public answers and only then accepts; Cancel empties the base name,
 * which tells the caller that nothing is to be written.
 */
#include "ui/TForm2.h"

#include "platform/userMessage.h"
#include "record/outputFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvanorix {

namespace {

// The list item's full path is kept under this role, since its text is only an indented folder
// name.
constexpr int pathRole = Qt::UserRole;

// The file systems the machine has mounted, root first; on Windows the drives.
QStringList mountedFolders() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    // Shorter paths come first, which puts "/" at the top; equal lengths go by name, so C:/ stands
    // before D:/. The order is for display: fillDrives finds its entry in any order.
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return roots;
}

} // namespace

// Each control gets the dialog as its parent, so Qt deletes them with it. The folder is settled
// and both lists are filled before the signals are connected.
TForm2::TForm2(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      DriveComboBox1(new QComboBox(this)), DirectoryListBox1(new QListWidget(this)),
      Label2(new QLabel("Output format:", this)),
      RadioButton1(new QCheckBox(factsOf(outputFormat::wavSeries).label, this)),
      RadioButton2(new QCheckBox(factsOf(outputFormat::soundFont).label, this)),
      Label1(new QLabel("Base filename (without extension)", this)), Edit1(new QLineEdit(this)),
      Button2(new QPushButton("&Cancel", this)), Button1(new QPushButton("&Save", this)),
      PathEdit(new QLineEdit(this)), NewFolderButton(new QPushButton("New &folder", this)),
      BrowseButton(new QPushButton("&Browse…", this)),
      RadioButton3(new QCheckBox(factsOf(outputFormat::sfz).label, this)),
      RadioButton4(new QCheckBox(factsOf(outputFormat::decentSampler).label, this)),
      MultisampleBox(new QCheckBox(factsOf(outputFormat::multisample).label, this)),
      XpmBox(new QCheckBox(factsOf(outputFormat::mpcKeygroup).label, this)) {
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
                                                      {Button1, "Button1"},
                                                      {PathEdit, "PathEdit"},
                                                      {NewFolderButton, "NewFolderButton"},
                                                      {BrowseButton, "BrowseButton"},
                                                      {RadioButton3, "RadioButton3"},
                                                      {RadioButton4, "RadioButton4"},
                                                      {MultisampleBox, "MultisampleBox"},
                                                      {XpmBox, "XpmBox"}};
    for (const auto& [control, name] : names)
        control->setObjectName(name);
    layOut();
    // The bank is checked until offerFormats sets another choice.
    RadioButton2->setChecked(true);
    // A push button in a QDialog is auto-default, so Enter in PathEdit would press one of them
    // besides opening the typed path.
    for (QPushButton* button : {Button1, Button2, NewFolderButton, BrowseButton})
        button->setAutoDefault(false); // Enter belongs to the text boxes
    // Each call places its second control right after its first, so the pairs form one chain and
    // have to run in this order. A new control needs both of its neighbours' pairs changed.
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Button2);
    setTabOrder(Button2, RadioButton3);
    setTabOrder(RadioButton3, RadioButton4);
    setTabOrder(RadioButton4, MultisampleBox);
    setTabOrder(MultisampleBox, XpmBox);
    setTabOrder(XpmBox, PathEdit);
    setTabOrder(PathEdit, BrowseButton);
    setTabOrder(BrowseButton, NewFolderButton);

    askFolderName = [this] {
        return QInputDialog::getText(this, "New folder", "Name of the new folder:");
    };
    // Reads folder when it is called, so the desktop's dialog starts at the folder open at that
    // moment.
    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, "Output folder", folder);
    };
    // The current folder may have been removed since a dialog opened it.
    const QString current = QDir::currentPath();
    // Set directly rather than through openFolder: falling back to the home folder leaves the
    // process's current folder alone until a folder is opened.
    folder = !current.isEmpty() && QFileInfo(current).isDir() ? current : QDir::homePath();
    PathEdit->setText(QDir::toNativeSeparators(folder));
    fillDrives();
    fillFolders();
    // activated is sent for a user's choice only, so an index set by code does not open a folder.
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm2::DriveComboBox1Change);
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TForm2::openItem);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm2::Edit1KeyDown);
    connect(PathEdit, &QLineEdit::returnPressed, this, &TForm2::openTypedPath);
    connect(NewFolderButton, &QPushButton::clicked, this, &TForm2::makeFolder);
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        if (const QString chosen = chooseFolder(); !chosen.isEmpty())
            openFolder(chosen);
    });
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::layOut() {
    auto* place = new QHBoxLayout;
    place->addWidget(DriveComboBox1, 1);
    place->addWidget(BrowseButton);
    place->addWidget(NewFolderButton);
    // Three a row, so that the dialog stays narrow.
    auto* formats = new QGridLayout;
    QCheckBox* const boxes[] = {RadioButton1, RadioButton2,   RadioButton3,
                                RadioButton4, MultisampleBox, XpmBox};
    // Fills the grid row by row: RadioButton4, at index 3, starts the second row, and XpmBox, at
    // index 5, ends it.
    for (int i = 0; i < static_cast<int>(std::size(boxes)); ++i)
        formats->addWidget(boxes[i], i / 3, i % 3);
    // Column 3 holds no box; it takes the spare width, which keeps the three real columns together
    // on the left.
    formats->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(place);
    whole->addWidget(PathEdit);
    whole->addWidget(DirectoryListBox1, 1);
    whole->addWidget(Label2);
    whole->addLayout(formats);
    whole->addWidget(Label1);
    whole->addWidget(Edit1);
    whole->addLayout(buttons);
    // At least 480 by 420, and more where the controls need it, for instance with a large font.
    resize(sizeHint().expandedTo(QSize(480, 420)));
}

// The one place that ties a format to its box. offerFormats and chosenFormats both go through it,
// so a format without an entry here can be neither offered nor chosen.
std::vector<std::pair<outputFormat, QCheckBox*>> TForm2::formatBoxes() const {
    return {
        {outputFormat::soundFont, RadioButton2},     {outputFormat::wavSeries, RadioButton1},
        {outputFormat::sfz, RadioButton3},           {outputFormat::decentSampler, RadioButton4},
        {outputFormat::multisample, MultisampleBox}, {outputFormat::mpcKeygroup, XpmBox}};
}

// Sets all the boxes, clearing those whose format is not in the list, so nothing of an earlier
// choice remains. An empty list checks the bank alone.
void TForm2::offerFormats(const std::vector<outputFormat>& formats) {
    for (const auto& [format, box] : formatBoxes())
        box->setChecked(std::ranges::find(formats, format) != formats.end() ||
                        (formats.empty() && format == outputFormat::soundFont));
}

// The outer loop runs over the table of formats, so the result follows that table and not the
// order of the boxes. The order matters: useFormats in ui/TForm1Settings.cpp takes the first entry
// as the dump's main format.
std::vector<outputFormat> TForm2::chosenFormats() const {
    std::vector<outputFormat> chosen;
    for (const outputFormatFacts& facts : outputFormats())
        for (const auto& [format, box] : formatBoxes())
            if (format == facts.format && box->isChecked())
                chosen.push_back(format);
    return chosen;
}

// A relative path is resolved against the process's current folder. An empty field stands for that
// folder itself and opens it again, which also refreshes the list.
void TForm2::openTypedPath() {
    const QString typed = QDir::fromNativeSeparators(PathEdit->text().trimmed());
    if (QDir(typed).exists())
        openFolder(typed);
    else
        userMessage("There is no folder \"" + PathEdit->text().trimmed().toStdString() + "\".",
                    "Kelvanorix");
}

// The new folder goes where the path field says, which is where the user is looking: inside
// the folder typed there, or, when the typed folder does not exist yet but the one it would go
// in does, the typed folder itself.
void TForm2::makeFolder() {
    const QString shown = PathEdit->text().trimmed();
    const QString typed = QDir::fromNativeSeparators(shown);
    // An empty path field means the open folder.
    const QString parent = typed.isEmpty() ? folder : QDir(typed).absolutePath();
    if (!QFileInfo(parent).isDir()) {
        const QFileInfo wanted(parent);
        // A path that exists but is no folder is refused, and so is one whose parent is missing:
        // at most one level is made. With only /srv present, /srv/music can be made, but
        // /srv/music/new cannot.
        if (wanted.exists() || !QFileInfo(wanted.absolutePath()).isDir()) {
            userMessage("The folder \"" + shown.toStdString() +
                            "\" cannot be made: there is no folder \"" +
                            QDir::toNativeSeparators(wanted.absolutePath()).toStdString() +
                            "\" to make it in.",
                        "Kelvanorix");
            return;
        }
        // The typed path already holds the new folder's name, so no name is asked for.
        makeFolderIn(wanted.absolutePath(), wanted.fileName());
        return;
    }
    if (const QString name = askFolderName().trimmed(); !name.isEmpty())
        makeFolderIn(parent, name);
}

// Makes one folder directly inside parent and opens it. Names with a separator, "." and ".." are
// turned down before mkdir is tried, as they would lead somewhere else. mkdir also fails for a
// name that is already taken.
void TForm2::makeFolderIn(const QString& parent, const QString& name) {
    const QString made = QDir(parent).absoluteFilePath(name);
    if (name.contains('/') || name.contains('\\') || name == "." || name == ".." ||
        !QDir(parent).mkdir(name)) {
        userMessage("The folder \"" + QDir::toNativeSeparators(made).toStdString() +
                        "\" could not be made.",
                    "Kelvanorix");
        return;
    }
    openFolder(made);
}

void TForm2::fillDrives() {
    DriveComboBox1->clear();
    const QStringList roots = mountedFolders();
    DriveComboBox1->addItems(roots);
    // The drive of the open folder: the longest mount point that holds it.
    int shown = 0;
    for (int i = 0; i < roots.size(); ++i) {
        const QString root = roots[i].endsWith('/') ? roots[i] : roots[i] + '/';
        // The slash added to both sides makes whole names match: /mnt does not claim /mntx/a. The
        // comparison must let equal lengths through: with C:/ and D:/ and a folder on D:, shown
        // starts at C:/, and a strict test would never move on to D:/.
        if ((folder + '/').startsWith(root) && roots[i].size() >= roots[shown].size())
            shown = i;
    }
    DriveComboBox1->setCurrentIndex(shown);
}

// The folders from the root down to the open one, then the folders inside it, indented.
void TForm2::fillFolders() {
    DirectoryListBox1->clear();
    QStringList chain;
    // A folder that has gone (removed since it was opened) has no parent to go up to: the
    // chain ends there rather than looping.
    for (QDir dir(folder);;) {
        // Prepending while going up leaves the root first and the open folder last.
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    const auto add = [this](const QString& path, int indent) {
        // A root has no folder name of its own, so its path is shown instead.
        const QString name = QDir(path).isRoot() ? path : QDir(path).dirName();
        // Creating the item with the list as its parent appends it and gives the list ownership.
        auto* item = new QListWidgetItem(QString(indent * 2, ' ') + name, DirectoryListBox1);
        item->setData(pathRole, path);
        return item;
    };
    // Each call moves the highlight, so it ends on the open folder. For /srv/music the entries are
    // indented by 0, 2 and 4 spaces, and the folders inside by 6.
    for (const QString& path : chain)
        DirectoryListBox1->setCurrentItem(add(path, depth++));
    const QDir open(folder);
    for (const QString& child : open.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        add(open.absoluteFilePath(child), depth);
}

// A folder that does not exist changes nothing and gives no message, so methods that take typed
// text check it first and tell the user. The path is made absolute before the current folder
// moves, because a relative one is resolved against it.
void TForm2::openFolder(const QString& path) {
    const QString absolute = QDir(path).absolutePath();
    if (!QDir(absolute).exists())
        return;
    folder = absolute;
    QDir::setCurrent(folder);
    PathEdit->setText(QDir::toNativeSeparators(folder));
    fillFolders();
}

void TForm2::openItem(QListWidgetItem* item) {
    // openFolder refills the list, and that deletes this item. Its path is copied out first, and
    // the item must not be touched after the call.
    if (item)
        openFolder(item->data(pathRole).toString());
}

void TForm2::DriveComboBox1Change(int index) {
    // An index of -1 means that no drive is chosen.
    if (index >= 0)
        openFolder(DriveComboBox1->itemText(index));
}

// Enter in the base name box does the same as Save, with the same checks.
void TForm2::Edit1KeyDown() {
    Button1Click();
}

void TForm2::Button1Click() {
    // A path typed but not opened with Enter is where the user means the files to go: it is
    // opened now, or the dialog stays and says why.
    const QString typed = QDir::fromNativeSeparators(PathEdit->text().trimmed());
    // Absolute paths are compared, so a trailing slash or a relative spelling of the open folder
    // does not count as another one. An emptied field keeps the open folder.
    if (!typed.isEmpty() && QDir(typed).absolutePath() != folder) {
        if (!QDir(typed).exists()) {
            userMessage("There is no folder \"" + PathEdit->text().trimmed().toStdString() +
                            "\": choose one, or make it with New folder.",
                        "Kelvanorix");
            return;
        }
        openFolder(typed);
    }
    // Without a name there would be no files: the dialog stays and says so.
    if (Edit1->text().trimmed().isEmpty()) {
        userMessage("Type a base file name: the files are named after it.", "Kelvanorix");
        Edit1->setFocus();
        return;
    }
    // An empty list must not leave the dialog: useFormats would turn it into the bank, which the
    // user did not check.
    if (chosenFormats().empty()) {
        userMessage("Check at least one output format.", "Kelvanorix");
        return;
    }
    // The answers are filled in before accept closes the dialog, since the caller reads them
    // afterwards. The checks above return early, so a refused Save leaves them untouched.
    outDirectory = QDir::toNativeSeparators(folder).toStdString();
    outBaseName = Edit1->text().toStdString();
    outFormats = chosenFormats();
    accept();
}

void TForm2::Button2Click() {
    // The empty name is the sign of a cancel. Escape and the title bar's close button reach reject
    // without this slot; the name is empty then too, unless an earlier Save on the same dialog
    // filled it.
    outBaseName.clear();
    outFormats = chosenFormats();
    reject();
}

} // namespace kelvanorix
