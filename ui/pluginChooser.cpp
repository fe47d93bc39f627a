#include "ui/pluginChooser.h"

#include "kernel/pluginReference.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kelvanorix {

pluginChooser::pluginChooser(QWidget* owner, const std::vector<installedPlugin>& instruments,
                             std::function<QString()> browse)
    : QDialog(owner), browse(std::move(browse)) {
    setWindowTitle("Load plugin");
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Installed instruments:", this));
    InstalledList = new QTreeWidget(this);
    InstalledList->setObjectName("InstalledList");
    InstalledList->setHeaderLabels({"Name", "Format", "Where"});
    InstalledList->setRootIsDecorated(false);
    InstalledList->setSortingEnabled(true);
    for (const installedPlugin& p : instruments) {
        auto* const item = new QTreeWidgetItem(InstalledList);
        item->setText(0, QString::fromStdString(p.name));
        item->setText(1, QString::fromStdString(formatName(p.plugin)));
        item->setText(2, QString::fromStdString(p.plugin.id.empty() ? p.plugin.path : p.plugin.id));
        item->setToolTip(2, QString::fromStdString(p.plugin.path));
        // An LV2 plugin goes by its URI, a VST one by its library.
        item->setData(0, Qt::UserRole,
                      QString::fromStdString(p.plugin.id.empty() ? p.plugin.path : p.plugin.id));
    }
    InstalledList->sortByColumn(0, Qt::AscendingOrder);
    InstalledList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(InstalledList);
    auto* const buttons = new QDialogButtonBox(this);
    BrowseButton = buttons->addButton("Browse…", QDialogButtonBox::ActionRole);
    OpenButton = buttons->addButton("Open", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    OpenButton->setEnabled(false);
    layout->addWidget(buttons);
    resize(640, 420);

    connect(InstalledList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OpenButton->setEnabled(item != nullptr); });
    connect(InstalledList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { open(item->data(0, Qt::UserRole).toString()); });
    connect(OpenButton, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* const item = InstalledList->currentItem())
            open(item->data(0, Qt::UserRole).toString());
    });
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        if (const QString path = this->browse(); !path.isEmpty())
            open(path);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void pluginChooser::open(const QString& plugin) {
    choice = plugin;
    accept();
}

} // namespace kelvanorix
