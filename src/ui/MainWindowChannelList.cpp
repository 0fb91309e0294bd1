// The "List" tab: the server's channel list, its sorting, filter and menu.

#include "MainWindow.h"

#include "ChannelListFilter.h"
#include "HeapTrimmer.h"
#include "IRCConnection.h"
#include "MyTabWidget.h"
#include "NumericTreeWidgetItem.h"
#include "RichText.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// How long arriving list rows wait to go into the table together.
constexpr int ListRowsBatchMs = 200;

const QString DarkListSheet = QStringLiteral(
    "QTreeWidget { background-color: #1E1E1E; color: #DDDDDD; alternate-background-color: #252525; }"
    "QTreeWidget::item:hover { background-color: #3A3A3A; }"
    "QTreeWidget::item:selected { background-color: #505050; }");

// Hides again the rows that were hidden before they moved, the row now at
// place r having been at order[r] (at r when order is empty).
void hideMovedRows(QTreeWidget* tree, const std::vector<bool>& hidden, const std::vector<qsizetype>& order)
{
    const QModelIndex root = tree->rootIndex();
    for (size_t row = 0; row < hidden.size(); ++row) {
        if (hidden[order.empty() ? row : size_t(order[row])])
            tree->setRowHidden(int(row), root, true);
    }
}

} // namespace

void MainWindow::createListTab()
{
    if (tabs.contains(ListTab))
        return;

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    listInfoLabel = new QLabel(QStringLiteral("Server: loading..."));
    listInfoLabel->setTextFormat(Qt::PlainText); // the server name comes from the server
    listInfoLabel->setStyleSheet(QStringLiteral("font-weight: bold; padding: 4px;"));
    layout->addWidget(listInfoLabel);

    channelListWidget = new QTreeWidget;
    channelListWidget->setHeaderLabels(
        {QStringLiteral("Channel"), QStringLiteral("Users"), QStringLiteral("Topic")});
    channelListWidget->setRootIsDecorated(false);
    channelListWidget->setAlternatingRowColors(true);
    channelListWidget->setSortingEnabled(false);
    channelListWidget->setUniformRowHeights(true); // one-line rows; lays out 100,000 of them fast
    QHeaderView* header = channelListWidget->header();
    header->setMinimumHeight(30);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 4px; font-weight: bold; }"));
    channelListWidget->setStyleSheet(currentTheme == QLatin1String("dark") ? DarkListSheet : QString());
    header->setSectionResizeMode(NumericTreeWidgetItem::ChannelColumn, QHeaderView::Interactive);
    header->setMinimumSectionSize(120);
    channelListWidget->setColumnWidth(NumericTreeWidgetItem::ChannelColumn, 200);
    channelListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(channelListWidget, &QTreeWidget::customContextMenuRequested, this,
            &MainWindow::showChannelListContextMenu);
    connect(channelListWidget, &QTreeWidget::itemDoubleClicked, this,
            &MainWindow::onChannelListDoubleClicked);
    channelListFilter = new ChannelListFilter(channelListWidget, NumericTreeWidgetItem::ChannelColumn,
                                              NumericTreeWidgetItem::TopicColumn);
    layout->addWidget(channelListWidget);

    TabInfo info;
    info.kind = TabKind::List;
    info.widget = page;
    addTabPage(ListTab, info);
}

void MainWindow::onListStart()
{
    inList = true;
    appendMessageToTab(ServerTab, QStringLiteral("*** Receiving channel list..."), QString(), false);
    if (channelListWidget) {
        channelListWidget->setUpdatesEnabled(false);
        // The list end sorts by users anyway, and an arriving row would shift
        // every row below its sorted place: rows go in unsorted until then.
        channelListWidget->setSortingEnabled(false);
    }
}

// A new row is never hidden, whatever the search field holds: the filter
// applies to the rows present when its text changes.
void MainWindow::onListChannel(const QString& channel, const QString& userCount, const QString& topic)
{
    if (!channelListWidget)
        return;
    // The topic column is plain text: formatting codes would show as boxes.
    pendingListRows.emplace_back(NumericTreeWidgetItem::create(channel, userCount, ircToPlainText(topic)));
    if (!listRowsFlushScheduled) {
        listRowsFlushScheduled = true;
        QTimer::singleShot(ListRowsBatchMs, this, &MainWindow::flushPendingListRows);
    }
}

void MainWindow::dropPendingListRows()
{
    pendingListRows.clear();
}

void MainWindow::flushPendingListRows()
{
    listRowsFlushScheduled = false;
    if (!channelListWidget) {
        dropPendingListRows();
        return;
    }
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(pendingListRows.size()));
    for (auto& row : pendingListRows)
        rows.append(row.release());
    pendingListRows.clear();
    channelListWidget->addTopLevelItems(rows);
}

// A list ends sorted by users, most first, as a click on "Users" sorts it,
// with the header sorting on click from then on. The view would sort
// 100,000 rows by comparing them; their counts put them in that order in
// linear time, and they go into the table in it.
void MainWindow::showListSortedByUsers()
{
    channelListWidget->setSortingEnabled(false); // so that rows go in where they are put
    QTreeWidgetItem* root = channelListWidget->invisibleRootItem();
    const QModelIndex rootIndex = channelListWidget->rootIndex();

    // Rows of earlier batches come out again, each keeping its hidden state,
    // and take their place among the rest.
    std::vector<bool> hidden;
    hidden.reserve(size_t(root->childCount()) + pendingListRows.size());
    for (int row = 0; row < root->childCount(); ++row)
        hidden.push_back(channelListWidget->isRowHidden(row, rootIndex));
    QList<QTreeWidgetItem*> rows = root->takeChildren();
    rows.reserve(rows.size() + qsizetype(pendingListRows.size()));
    for (auto& row : pendingListRows)
        rows.append(row.release());
    pendingListRows.clear();
    hidden.resize(size_t(rows.size()), false);

    QHeaderView* header = channelListWidget->header();
    const auto order = NumericTreeWidgetItem::orderByCount(rows, Qt::DescendingOrder);
    if (!order) { // rows of another kind: the view sorts them
        channelListWidget->addTopLevelItems(rows);
        hideMovedRows(channelListWidget, hidden, {});
        header->setSortIndicator(NumericTreeWidgetItem::UsersColumn, Qt::DescendingOrder);
        channelListWidget->setSortingEnabled(true);
        return;
    }
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(rows.size());
    for (qsizetype index : *order)
        sorted.append(rows.at(index));
    channelListWidget->addTopLevelItems(sorted);
    hideMovedRows(channelListWidget, hidden, *order);

    // Turning sorting on sorts at once by the header's indicator, and so
    // does a change of the indicator while sorting is on: sorting goes on
    // while the indicator points at no column, and then the indicator is
    // set, quietly, to the order the rows are in.
    {
        const QSignalBlocker quiet(header);
        header->setSortIndicator(-1, Qt::DescendingOrder);
    }
    channelListWidget->setSortingEnabled(true);
    {
        const QSignalBlocker quiet(header);
        header->setSortIndicator(NumericTreeWidgetItem::UsersColumn, Qt::DescendingOrder);
    }
}

// The rows that came before the connection was lost stay, as a complete
// list would leave them.
void MainWindow::resetChannelListState()
{
    dropPendingListRows();
    if (!inList)
        return;
    inList = false;
    if (channelListWidget) {
        showListSortedByUsers();
        channelListWidget->setUpdatesEnabled(true);
    }
}

void MainWindow::onListInfo(const QString& serverName, int totalChannels, int totalUsers)
{
    if (listInfoLabel)
        listInfoLabel->setText(QStringLiteral("%1: %2 channels, %3 users")
                                   .arg(serverName).arg(totalChannels).arg(totalUsers));
}

void MainWindow::onListEnd()
{
    if (channelListWidget) {
        showListSortedByUsers();
        channelListWidget->setUpdatesEnabled(true);
    }
    dropPendingListRows();
    // The rows were made among the freed lines they came in.
    heapTrimmer->schedule();
    inList = false;
    appendMessageToTab(ServerTab, QStringLiteral("*** Channel list complete."), QString(), false);
}

void MainWindow::filterChannelList(const QString& text)
{
    if (!channelListWidget)
        return;
    channelListFilter->apply(text);
}

void MainWindow::onChannelListDoubleClicked(QTreeWidgetItem* item, int /*column*/)
{
    if (!item || !connection->isConnected())
        return;
    const QString channel = item->text(NumericTreeWidgetItem::ChannelColumn);
    if (channel.isEmpty())
        return;

    // Opened as a channel, with topic bar, whatever the name's first character.
    const QString key = tabKey(channel);
    if (!tabs.contains(key))
        openTab(key, true);
    tabWidget->setCurrentWidget(tabs.value(key).widget);
    connection->joinChannel(channel);
}

void MainWindow::showChannelListContextMenu(const QPoint& pos)
{
    if (!channelListWidget)
        return;
    QTreeWidgetItem* item = channelListWidget->itemAt(pos);
    if (!item)
        return;
    const QString channel = item->text(NumericTreeWidgetItem::ChannelColumn);

    QMenu menu;
    // A "&" in a name (local channels start with one) is no shortcut mark.
    QAction* join = menu.addAction(QStringLiteral("Join ") + QString(channel).replace(u'&', QStringLiteral("&&")));
    QAction* autojoin = menu.addAction(QStringLiteral("Autojoin on connect"));
    autojoin->setCheckable(true);
    autojoin->setChecked(favoriteChannels.contains(channel));

    QAction* chosen = menu.exec(channelListWidget->viewport()->mapToGlobal(pos));
    if (chosen == join)
        connection->joinChannel(channel);
    else if (chosen == autojoin)
        setChannelAutojoin(channel, !favoriteChannels.contains(channel));
}
