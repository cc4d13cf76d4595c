#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "account/config.h"
#include "account/userprofile.h"
#include "catalogue/searchtext.h"

#include <QDebug>
#include <QLabel>
#include <QTreeWidget>

using Travine::SearchText;
using Travine::ServerEntry;
namespace ServerTagKey = Travine::ServerTagKey;

namespace {

// Marks a locked server row whose lock label is made when its group first opens: thousands
// of labels in one viewport make every change of one of them cost as much as all of them.
const int lockMarkPendingRole = Qt::UserRole + 1;

void setRowLook(QTreeWidgetItem *row)
{
    QFont font = row->font(0);
    font.setPixelSize(15);
    row->setFont(0, font);
    row->setTextAlignment(0, Qt::AlignVCenter);
}

// Made inside the tree's viewport, where the tree shows it, so it is styled once.
QLabel *pictureLabel(QWidget *viewport, const QPixmap &picture, int size, const QString &styleSheet,
                     const QString &accessibleName)
{
    auto *label = new QLabel(viewport);
    label->resize(size, size);
    label->setPixmap(picture);
    label->setStyleSheet(styleSheet);
    label->setAccessibleName(accessibleName);
    return label;
}

QLabel *arrowLabel(QWidget *viewport, const QPixmap &arrow, const QString &styleSheet,
                   const QString &groupName)
{
    QLabel *label = pictureLabel(viewport, arrow, 10, styleSheet, groupName);
    label->setAlignment(Qt::AlignVCenter);
    return label;
}

// The tree row of a model index of the tree's own model.
QTreeWidgetItem *rowAt(const QTreeWidget *tree, const QModelIndex &index)
{
    if (!index.isValid() || index.model() != tree->model())
        return nullptr;
    const QModelIndex parentIndex = index.parent();
    if (!parentIndex.isValid())
        return tree->topLevelItem(index.row());
    QTreeWidgetItem *parent = rowAt(tree, parentIndex);
    return parent ? parent->child(index.row()) : nullptr;
}

void showPlan(Ui::MainWindow *ui, bool freeAccount)
{
    ui->toolButtonUpgrade->setVisible(freeAccount);
    ui->btnUpgradeNow_2->setVisible(freeAccount);
    if (freeAccount) {
        const QString getPremium = QStringLiteral("Get Premium");
        ui->toolButtonUpgrade->setText(getPremium);
        ui->btnUpgradeNow_2->setText(getPremium);
        ui->btnUpgradeNow->setText(getPremium);
    } else {
        ui->btnUpgradeNow->setText(QStringLiteral("Switch Plan"));
    }
}

} // namespace

void MainWindow::rebuildServerTree()
{
    qDebug() << "createServer treewidget how many time count will be know...";
    watchServerTree();
    const Travine::ServerList &list = servers.read();
    const QString noText;
    addFreeSection(noText);
    addHighSpeedSection(noText);
    addStreamingSection(noText);
    addGamingSection(noText);
    for (const ServerEntry &entry : list.entries()) {
        qDebug() << "before type::" << entry.type;
        if (entry.type == 1)
            addServerToGroup(entry.countryName, entry.ipName, entry.countryCode, entry.isLocked());
    }
    insertPendingRows();
    // Every entry repeats the bundle name; the last one decides.
    if (!list.isEmpty()) {
        ui->lblTypeOfUser->setText(list.entries().constLast().isFreeBundle()
                                       ? QStringLiteral("Free User")
                                       : QStringLiteral("Premium User"));
        ui->lblTypeOfUser->setAlignment(Qt::AlignCenter);
    }
}

void MainWindow::on_lineEdit_textChanged(QString text)
{
    watchServerTree();
    ui->treeWidget->clear();
    knownGroups.clear();
    const Travine::ServerList &list = servers.read();
    addFreeSection(text);
    addHighSpeedSection(text);
    addStreamingSection(text);
    addGamingSection(text);
    const SearchText search(text);
    for (const ServerEntry &entry : list.entries()) {
        if ((search.foundIn(entry.countryName) || search.foundIn(entry.ipName)) && entry.type == 1)
            addServerToGroup(entry.countryName, entry.ipName, entry.countryCode, entry.isLocked());
    }
    insertPendingRows();
}

void MainWindow::addFreeSection(const QString &text)
{
    if (hasTaggedMatch(ServerTagKey::free, text))
        addTagSection(QStringLiteral("Free"), ServerTagKey::free, 1000, text);
}

void MainWindow::addHighSpeedSection(const QString &text)
{
    if (hasTaggedMatch(ServerTagKey::fastServer, text))
        addTagSection(QStringLiteral("High Speed"), ServerTagKey::fastServer, 1001, text);
}

void MainWindow::addStreamingSection(const QString &text)
{
    if (hasTaggedMatch(ServerTagKey::onlineStream, text))
        addTagSection(QStringLiteral("Streaming"), ServerTagKey::onlineStream, 1003, text);
}

void MainWindow::addGamingSection(const QString &text)
{
    if (hasTaggedMatch(ServerTagKey::gaming, text))
        addTagSection(QStringLiteral("Gaming"), ServerTagKey::gaming, 1002, text);
}

bool MainWindow::hasTaggedMatch(const QString &tagKey, const QString &text)
{
    const SearchText search(text);
    for (const ServerEntry &entry : servers.list().entries()) {
        if (entry.tagValue(tagKey) != 0 &&
            (search.foundIn(entry.countryName) || search.foundIn(entry.ipName)))
            return true;
    }
    return false;
}

void MainWindow::addTagSection(const QString &title, const QString &tagKey, int iconCode, const QString &text)
{
    const QVector<ServerEntry> &entries = servers.list().entries();
    if (entries.isEmpty())
        return;
    // The first entry decides: premium accounts get no Free section, and a tagged
    // first entry opens the section even if none of its servers is listed.
    const ServerEntry &first = entries.constFirst();
    if (!first.isFreeBundle() && title == QLatin1String("Free"))
        return;
    if (first.tagValue(tagKey) != 0)
        addServerToGroup(title, QString(), iconCode, false);

    const SearchText search(text);
    const bool titleMatches = search.foundIn(title);
    for (const ServerEntry &entry : entries) {
        if (entry.tagValue(tagKey) != 0 && entry.type == 1 && (titleMatches || search.foundIn(entry.ipName)))
            addServerToGroup(title, entry.ipName, iconCode, entry.isLocked());
    }
}

void MainWindow::addServerToGroup(const QString &groupName, const QString &ipName, const int &iconCode,
                                  const bool &locked)
{
    QTreeWidget *tree = ui->treeWidget;
    // A known group is found again as the last row of the whole tree bearing its name
    // in any letter case; that may be a server row of another group.
    if (knownGroups.contains(groupName)) {
        if (QTreeWidgetItem *group = serverRows.lastRow(groupName)) {
            addServerRow(group, ipName, locked);
            return;
        }
    }
    knownGroups.insert(groupName, true);

    auto *group = new QTreeWidgetItem(QStringList(groupName));
    setRowLook(group);
    group->setIcon(0, cataloguePictures.flagIcon(iconCode));
    tree->setIconSize(QSize(35, 25));
    serverRows.addRow(group, nullptr, tree->topLevelItemCount() + pendingGroups.size(), groupName);
    pendingGroups.append(group);
    setRowWidget(group, arrowLabel(tree->viewport(), cataloguePictures.arrow(false),
                                   QStringLiteral("margin-left:200px;"), groupName));
    if (!ipName.isEmpty())
        addServerRow(group, ipName, locked);
}

void MainWindow::addServerRow(QTreeWidgetItem *group, const QString &ipName, bool locked)
{
    auto *row = new QTreeWidgetItem(QStringList(ipName));
    setRowLook(row);
    row->setIcon(0, cataloguePictures.serverIcon());
    if (locked)
        row->setData(0, lockMarkPendingRole, true);
    group->addChild(row);
    serverRows.addRow(row, group, group->childCount() - 1, ipName);
    if (locked && group->isExpanded())
        showLockMark(row);
}

void MainWindow::showLockMarks(QTreeWidgetItem *group)
{
    for (int i = 0; i < group->childCount(); ++i) {
        QTreeWidgetItem *row = group->child(i);
        if (row->data(0, lockMarkPendingRole).toBool())
            showLockMark(row);
    }
}

void MainWindow::showLockMark(QTreeWidgetItem *row)
{
    setRowWidget(row, pictureLabel(ui->treeWidget->viewport(), cataloguePictures.lock(), 15,
                                   QStringLiteral("margin-left:180px"), row->text(0)));
}

void MainWindow::setRowWidget(QTreeWidgetItem *row, QWidget *widget)
{
    if (row->data(0, lockMarkPendingRole).isValid())
        row->setData(0, lockMarkPendingRole, QVariant());
    if (row->treeWidget())
        ui->treeWidget->setItemWidget(row, 0, widget);
    else
        pendingRowWidgets.append({row, widget});
}

// The row index follows the tree also when others clear it (logout); lock marks come as
// groups open, by a click on the row or on its branch.
void MainWindow::watchServerTree()
{
    serverRows.follow(ui->treeWidget->model());
    connect(ui->treeWidget, &QTreeWidget::itemExpanded, this, &MainWindow::showLockMarks,
            Qt::UniqueConnection);
}

void MainWindow::insertPendingRows()
{
    ui->treeWidget->addTopLevelItems(pendingGroups);
    pendingGroups.clear();
    for (const auto &[row, widget] : qAsConst(pendingRowWidgets))
        ui->treeWidget->setItemWidget(row, 0, widget);
    pendingRowWidgets.clear();
}

void MainWindow::expandItem(QModelIndex index)
{
    QTreeWidgetItem *row = rowAt(ui->treeWidget, index);
    if (!row)
        return;
    row->setExpanded(!row->isExpanded());
    // Qt also marks a row without children expanded; only a row showing children is open.
    const bool open = row->isExpanded() && row->childCount() > 0;
    const QString rowText = row->text(0);

    if (row->parent()) {
        const ServerEntry *listed = servers.read().findListed(rowText);
        const ServerEntry picked = listed ? *listed : ServerEntry();
        if (ui->stackedWidget_2->currentIndex() == 2)
            ui->stackedWidget_2->setCurrentIndex(1);
        ui->btnConnect->setEnabled(false);
        profile->selectedIpName = picked.ipName;
        if (!picked.isLocked()) {
            connectedIpId = picked.ipId;
            const auto config = Travine::Config::instance();
            config->setActiveServer(picked.ipId);
            showListedServer(config->activeServer());
            connectedConfig = picked.config;
            connectedType = picked.type;
            connectedIp = picked.ip;
            saveConnectedServer();
            switchServer();
        } else {
            showSuccessToast(QStringLiteral("Can't Connect, Try Premium"));
        }
    }

    // The arrow goes on the first row bearing the clicked text, looked up now: the tree
    // may have been rebuilt or cleared meanwhile.
    if (QTreeWidgetItem *arrowRow = serverRows.firstRow(rowText)) {
        setRowWidget(arrowRow, arrowLabel(ui->treeWidget->viewport(), cataloguePictures.arrow(open),
                                          QStringLiteral("margin-left:200px"), arrowRow->text(0)));
    }
}

void MainWindow::showSelectedServer(const int &serverId)
{
    servers.read();
    showListedServer(serverId);
}

void MainWindow::showListedServer(int serverId)
{
    ui->lblSelectedServerLogo->setPixmap(cataloguePictures.arrow(true));
    ui->lblSelectedServerFlag->setFixedSize(45, 35);

    const QVector<ServerEntry> &entries = servers.list().entries();
    if (entries.isEmpty())
        return;
    // Id 0 takes the first unlocked server of type 1, any other id that server.
    const ServerEntry *chosen = nullptr;
    for (const ServerEntry &entry : entries) {
        if (entry.type == 1 && !entry.isLocked() && (serverId == 0 || entry.ipId == serverId)) {
            chosen = &entry;
            break;
        }
    }
    // The plan follows the chosen entry, or the last one when none is chosen.
    showPlan(ui, (chosen ? *chosen : entries.constLast()).isFreeBundle());
    if (!chosen)
        return;

    if (serverId == 0) {
        ui->lbldefultCountry->setText(chosen->countryName);
        ui->stackedWidget_2->setCurrentIndex(1);
    }
    ui->lblSelectedServerText->setText(chosen->countryName + QLatin1Char('\n') + chosen->serverCity);
    ui->lblSelectedServerFlag->setScaledContents(true);
    ui->lblSelectedServerFlag->setPixmap(cataloguePictures.flag(chosen->countryCode));
    profile->saveSelectedServer(chosen->ipId, chosen->config, chosen->type, chosen->ip, chosen->ipName);
}
