/*
 * Offers the installed instruments in a sortable, searchable tree, with a browse function for
 * anything else. Each row carries its plugin's reference text as hidden data in column 0. Enter,
 * activating a row, the Open button and browsing all end in open(), which stores the choice and
 * accepts the dialog. Searching hides rows and moves the current row, and that in turn switches
 * the Open button on or off.
 */
#include "ui/pluginChooser.h"

#include "kernel/pluginReference.h"
#include "record/pluginKinds.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kelvanorix {

namespace {

// A row that sorts as a reader looks a name up: "amsynth" among the A's, not after "ZynAddSubFX".
class installedItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Names that differ only in case compare equal at first, so the exact comparison settles them:
    // "Pad" comes before "pad". An item outside a tree has no sort column and falls back to column
    // 0.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const int order = text(column).compare(other.text(column), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : text(column) < other.text(column);
    }
};

} // namespace

pluginChooser::pluginChooser(QWidget* owner, const std::vector<installedPlugin>& instruments,
                             std::function<QString()> browse)
    : QDialog(owner), browse(std::move(browse)) {
    setWindowTitle("Load plugin");
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Installed instruments:", this));
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName("SearchEdit");
    SearchEdit->setPlaceholderText("Search by name, format or place");
    SearchEdit->setClearButtonEnabled(true);
    layout->addWidget(SearchEdit);
    InstalledList = new QTreeWidget(this);
    InstalledList->setObjectName("InstalledList");
    InstalledList->setHeaderLabels({"Name", "Format", "Where", "Sound"});
    InstalledList->setRootIsDecorated(false);
    InstalledList->setSortingEnabled(true);
    for (const installedPlugin& p : instruments) {
        // Sorting is already on, so the row may move while its texts are set; the item is
        // therefore held by pointer, not by row number.
        auto* const item = new installedItem(InstalledList);
        item->setText(0, QString::fromStdString(p.name));
        item->setText(1, QString::fromStdString(formatName(p.plugin)));
        item->setText(2, QString::fromStdString(referenceText(p.plugin)));
        item->setToolTip(2, QString::fromStdString(p.plugin.path));
        // Loading one of these gives silence until it is given samples or a preset.
        if (p.silent) {
            // The row is only painted as disabled. Its flags stay as they were, so it can still be
            // chosen and opened, and a search for "silent" finds it.
            item->setText(3, "silent on a probe note");
            for (int column = 0; column < InstalledList->columnCount(); ++column) {
                item->setForeground(
                    column, InstalledList->palette().brush(QPalette::Disabled, QPalette::Text));
                if (column != 2) // which keeps the path
                    item->setToolTip(column, "It made no sound on a probe note: it needs "
                                             "samples or a preset loaded first, in its editor");
            }
        }
        // An LV2 plugin goes by its URI, a VST one by its library, a plugin of a VST3 or CLAP
        // module by the module and its id.
        item->setData(0, Qt::UserRole, QString::fromStdString(referenceText(p.plugin)));
    }
    // Sets the starting order, by name from A; a click on a header can change it later.
    InstalledList->sortByColumn(0, Qt::AscendingOrder);
    InstalledList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(InstalledList);
    auto* const buttons = new QDialogButtonBox(this);
    BrowseButton = buttons->addButton("Browse…", QDialogButtonBox::ActionRole);
    OpenButton = buttons->addButton("Open", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Stays off until a row becomes current, which the currentItemChanged connection below
    // reports.
    OpenButton->setEnabled(false);
    layout->addWidget(buttons);
    resize(640, 420);

    connect(SearchEdit, &QLineEdit::textChanged, this, &pluginChooser::search);
    // Enter in the search field opens the one instrument it leaves.
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] {
        // What opens is the current row, even when several rows still match. The test for a hidden
        // row guards against opening something the user cannot see.
        if (QTreeWidgetItem* const item = InstalledList->currentItem(); item && !item->isHidden())
            open(item->data(0, Qt::UserRole).toString());
    });
    connect(InstalledList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OpenButton->setEnabled(item != nullptr); });
    connect(InstalledList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { open(item->data(0, Qt::UserRole).toString()); });
    // The button box's accepted signal is left unconnected, because accepting must go through
    // open() for the choice to be stored.
    connect(OpenButton, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* const item = InstalledList->currentItem())
            open(item->data(0, Qt::UserRole).toString());
    });
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        // Inside the constructor a plain browse means the parameter, already moved from, hence
        // this->. The function must hold something callable, since calling an empty std::function
        // throws. An empty path leaves the chooser open.
        if (const QString path = this->browse(); !path.isEmpty())
            open(path);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// A row stays when any one column contains the whole trimmed text, whatever its case, so words
// spread over two columns do not match together. An empty search shows every row.
void pluginChooser::search(const QString& text) {
    const QString wanted = text.trimmed();
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < InstalledList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* const item = InstalledList->topLevelItem(i);
        bool matches = wanted.isEmpty();
        for (int column = 0; column < InstalledList->columnCount() && !matches; ++column)
            matches = item->text(column).contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!matches);
        // Rows are visited in their sorted order, so this is the topmost match.
        if (matches && !first)
            first = item;
    }
    // The row chosen is always one shown.
    QTreeWidgetItem* const current = InstalledList->currentItem();
    // A current row that still matches is kept. With no match first is null, which clears the
    // current row and so disables Open.
    if (!current || current->isHidden())
        InstalledList->setCurrentItem(first);
}

void pluginChooser::open(const QString& plugin) {
    // Set before accept(), which closes the dialog and emits its signals at once, so whoever
    // reacts to them finds the choice in place.
    choice = plugin;
    accept();
}

} // namespace kelvanorix
