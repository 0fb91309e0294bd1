// The "List" tab: the server's channel list, its sorting, filter and menu.

#include "MainWindow.h"

#include "ChannelListFilter.h"
#include "IRCConnection.h"
#include "MyTabWidget.h"
#include "NumericTreeWidgetItem.h"
#include "RichText.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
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
    new ChannelListFilter(channelListWidget, NumericTreeWidgetItem::ChannelColumn,
                          NumericTreeWidgetItem::TopicColumn);
    layout->addWidget(channelListWidget);

    TabInfo info;
    info.widget = page;
    tabs.insert(ListTab, info);
    const int index = tabWidget->addTab(page, ListTab);
    tabWidget->setTabToolTip(index, ListTab);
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
    auto item = std::make_unique<NumericTreeWidgetItem>(QStringList{channel, userCount, ircToPlainText(topic)});
    item->setData(NumericTreeWidgetItem::UsersColumn, Qt::UserRole, userCount.toInt());
    pendingListRows.push_back(std::move(item));
    if (!listRowsFlushScheduled) {
        listRowsFlushScheduled = true;
        QTimer::singleShot(ListRowsBatchMs, this, &MainWindow::flushPendingListRows);
    }
}

void MainWindow::flushPendingListRows()
{
    listRowsFlushScheduled = false;
    if (!channelListWidget) {
        pendingListRows.clear();
        return;
    }
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(pendingListRows.size()));
    for (auto& row : pendingListRows)
        rows.append(row.release());
    pendingListRows.clear();
    channelListWidget->addTopLevelItems(rows);
}

void MainWindow::onListInfo(const QString& serverName, int totalChannels, int totalUsers)
{
    if (listInfoLabel)
        listInfoLabel->setText(QStringLiteral("%1: %2 channels, %3 users")
                                   .arg(serverName).arg(totalChannels).arg(totalUsers));
}

void MainWindow::onListEnd()
{
    flushPendingListRows();
    if (channelListWidget) {
        channelListWidget->setUpdatesEnabled(true);
        if (channelListWidget->isSortingEnabled()) {
            channelListWidget->sortItems(NumericTreeWidgetItem::UsersColumn, Qt::DescendingOrder);
        } else {
            // Turning sorting on sorts by the header's indicator: point it at
            // the users first, so that 100,000 rows are sorted once, by count.
            channelListWidget->header()->setSortIndicator(NumericTreeWidgetItem::UsersColumn,
                                                          Qt::DescendingOrder);
            channelListWidget->setSortingEnabled(true);
        }
    }
    inList = false;
    appendMessageToTab(ServerTab, QStringLiteral("*** Channel list complete."), QString(), false);
}

void MainWindow::filterChannelList(const QString& text)
{
    if (!channelListWidget)
        return;
    auto* filter = channelListWidget->findChild<ChannelListFilter*>(QString(), Qt::FindDirectChildrenOnly);
    if (filter)
        filter->apply(text);
}

void MainWindow::onChannelListDoubleClicked(QTreeWidgetItem* item, int /*column*/)
{
    if (!item || !connection->isConnected())
        return;
    const QString channel = item->text(NumericTreeWidgetItem::ChannelColumn);
    if (channel.isEmpty())
        return;

    // Opened as a channel, with topic bar, whatever the name's first character.
    if (!tabs.contains(channel))
        openTab(channel, true);
    tabWidget->setCurrentWidget(tabs.value(channel).widget);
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
