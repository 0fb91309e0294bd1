// The "List" tab: rows from a server's LIST reply, their sort orders, the
// search filter, the double click and the context menu.

#include "Gestures.h"
#include "IrcServerFixture.h"
#include "IrcTestClient.h"
#include "ModalAnswerer.h"
#include "NumericTreeWidgetItem.h"
#include "PanelHarness.h"

#include <QHeaderView>
#include <QMenu>
#include <QtTest>

namespace {

// How long arriving rows wait to go into the table together.
constexpr int RowBatchMs = 200;

// The fields of one 322 line, kept as text. The user count is a string too, so a test can send one
// that is no number, such as "many" or "x".
struct ListRow
{
    QString channel;
    QString users;
    QString topic;
};

// Reads the rows from top to bottom, hidden ones included, so it shows the sort order whatever the
// filter does.
QStringList columnTexts(const QTreeWidget* tree, int column)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(column);
    return texts;
}

// Leaves out hidden rows but keeps the table's order, so a comparison against it checks the filter
// and the sort together.
QStringList visibleChannels(const QTreeWidget* tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (!tree->topLevelItem(i)->isHidden())
            names << tree->topLevelItem(i)->text(0);
    return names;
}

// Case counts here, since one test lists both "#linux" and "#Linux". Returns null when no row
// matches; the row stays the tree's own.
QTreeWidgetItem* rowOf(const QTreeWidget* tree, const QString& channel)
{
    const auto found = tree->findItems(channel, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Nearly every test plays both sides: it acts on the window through the harness and answers as the
// server. A list goes through startList(), sendRows() and endList() in that order. receiveList()
// does all three, and tests that need a half-arrived list call the steps themselves.
class TestChannelList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowOrder_data();
    void rowOrder();
    void sortOrder_data();
    void sortOrder();
    void endOrderIsTheHeaderSort_data();
    void endOrderIsTheHeaderSort();
    void laterListIntoSortedTable();
    void filter_data();
    void filter();
    void rowsAfterFilterAreShown();
    void filterFollowsChangedTexts();
    void totalsInInfoLabel();
    void doubleClick_data();
    void doubleClick();
    void contextMenu_data();
    void contextMenu();
    void closingListWhileItArrives();
    void closingListDropsWaitingRows();
    void connectionLostDuringList();
    void listFromRealServer_data();
    void listFromRealServer();
    void screenshotOfFullList();

private:
    void startList();
    void sendRows(const QList<ListRow>& rows);
    void endList();
    void receiveList(const QList<ListRow>& rows);

    // Made anew by init() for each data row and dropped by cleanup(). It stays null in rowOrder,
    // and listFromRealServer replaces it with a harness on another server.
    std::unique_ptr<PanelHarness> h;
};

void TestChannelList::init()
{
    if (QTest::currentTestFunction() == QByteArrayView("rowOrder"))
        return; // rows on their own, no window
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->start("bob"));
}

// Qt Test runs this after each data row, so no window, tab or half-read list reaches the next one.
// After rowOrder there is nothing to drop, and reset() on a null pointer does nothing.
void TestChannelList::cleanup()
{
    h.reset();
}

// As a person does: the "Channel List" menu entry, which sends LIST.
void TestChannelList::startList()
{
    QAction* list = menuAction(h->window(), QStringLiteral("Channel &List"));
    QVERIFY(list);
    list->trigger();
    QVERIFY(h->sent("LIST"));
    QVERIFY(h->probe().channelList());
    QCOMPARE(h->probe().currentTab(), QStringLiteral("List"));
    // The 321 line opens the list. Waiting for inList() lets callers check the loading state
    // before any row is sent.
    h->server.sendLine(":srv 321 bob Channel :Users  Name");
    QTRY_VERIFY(h->probe().inList());
}

// Returns without waiting for the rows to reach the table, so a test that needs them there must
// wait for the row count. An empty list sends nothing. Channel and count must hold no spaces, as
// only the last field follows a colon. The three-argument arg() fills all places in one pass, so a
// "%1" inside a topic would be sent unchanged.
void TestChannelList::sendRows(const QList<ListRow>& rows)
{
    for (const ListRow& row : rows)
        h->server.sendLine(QStringLiteral(":srv 322 bob %1 %2 :%3").arg(row.channel, row.users, row.topic));
}

// Callers read the table right after this without waiting, so rows still due must be in it, and
// sorted, by the time inList() turns false.
void TestChannelList::endList()
{
    h->server.sendLine(":srv 323 bob :End of /LIST");
    QTRY_VERIFY(!h->probe().inList());
}

void TestChannelList::receiveList(const QList<ListRow>& rows)
{
    startList();
    sendRows(rows);
    endList();
}

void TestChannelList::rowOrder_data()
{
    QTest::addColumn<int>("sortColumn"); // -1: the rows are in no tree
    QTest::addColumn<QStringList>("left");  // channel, count text, count value or "" for none
    QTest::addColumn<QStringList>("right");
    // The expected result of left < right.
    QTest::addColumn<bool>("less");

    // As text "10" comes before "9", so only a comparison by number gives true here.
    QTest::newRow("counts as numbers") << 1 << QStringList{"#a", "9", "9"} << QStringList{"#b", "10", "10"} << true;
    QTest::newRow("counts, other way") << 1 << QStringList{"#a", "10", "10"} << QStringList{"#b", "9", "9"} << false;
    // The same texts as in the first case but with no stored number: "9" against "10" is now
    // decided by the first character, and the result turns to false.
    QTest::newRow("no count: by text") << 1 << QStringList{"#a", "9", ""} << QStringList{"#b", "10", "10"} << false;
    // By plain character codes "B" comes before "a", which would give false.
    QTest::newRow("channel ignores case") << 0 << QStringList{"#alpha", "1", "1"} << QStringList{"#Beta", "1", "1"} << true;
    // The counts 1 and 2 would give true, so false shows that the channel decides when there is no
    // tree to name a sort column.
    QTest::newRow("in no tree: by channel") << -1 << QStringList{"#b", "1", "1"} << QStringList{"#a", "2", "2"} << false;
}

void TestChannelList::rowOrder()
{
    QFETCH(int, sortColumn);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(bool, less);

    auto makeRow = [](const QStringList& spec) {
        auto* row = NumericTreeWidgetItem::create(QStringList{spec.at(0), spec.at(1), QStringLiteral("topic")});
        // The number the rows are compared by sits under Qt::UserRole in the count column, apart
        // from the text shown. Left unset, the row has only its text.
        if (!spec.at(2).isEmpty())
            row->setData(1, Qt::UserRole, spec.at(2).toInt());
        return row;
    };
    std::unique_ptr<NumericTreeWidgetItem> a(makeRow(left));
    std::unique_ptr<NumericTreeWidgetItem> b(makeRow(right));
    QTreeWidget tree;
    // Sorting the tree sets the column that the comparison looks at. It may also swap the two
    // rows, so from here on they are reached by pointer and not by position.
    if (sortColumn >= 0) {
        tree.addTopLevelItem(a.get());
        tree.addTopLevelItem(b.get());
        tree.sortByColumn(sortColumn, Qt::AscendingOrder);
    }
    QCOMPARE(*a < *b, less);
    // A tree deletes the rows it holds, and this one is destroyed before a and b. Once taken out,
    // the rows have the unique_ptrs as their one owner.
    if (sortColumn >= 0) {
        tree.takeTopLevelItem(tree.indexOfTopLevelItem(a.get()));
        tree.takeTopLevelItem(tree.indexOfTopLevelItem(b.get()));
    }
}

void TestChannelList::sortOrder_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<int>("clickedColumn");
    // The order right after the list end. With counts 9, 100 and 10 for #a, #b and #c it is #b,
    // #c, #a; sorted as text, most first, it would be #a, #b, #c.
    QTest::addColumn<QStringList>("completeOrder");
    // Written in ascending order for every case; sortOrder() turns it round if the click sorts
    // descending.
    QTest::addColumn<QStringList>("clickedOrder");

    // Complete lists come sorted by users, most first; one click on "Users"
    // turns that round, still by number.
    QTest::newRow("numeric, not textual")
        << QStringList{"#a", "#b", "#c"} << QStringList{"9", "100", "10"} << 1
        << QStringList{"#b", "#c", "#a"} << QStringList{"#a", "#c", "#b"};
    // "many" counts as 0 and so ranks below 1: the counts 3, 0, 1 give #a, #c, #b with most first.
    QTest::newRow("count that is no number sorts as 0")
        << QStringList{"#a", "#b", "#c"} << QStringList{"3", "many", "1"} << 1
        << QStringList{"#a", "#c", "#b"} << QStringList{"#b", "#c", "#a"};
    // By character codes "#ALPHA2" would come before "#Alpha", since "L" is below "l". Without
    // case, "#alpha" is the start of "#alpha2" and comes first.
    QTest::newRow("channel names ignore case")
        << QStringList{"#beta", "#Alpha", "#gamma", "#ALPHA2"} << QStringList{"1", "2", "3", "4"} << 0
        << QStringList{"#ALPHA2", "#gamma", "#Alpha", "#beta"}
        << QStringList{"#Alpha", "#ALPHA2", "#beta", "#gamma"};
    // By character codes "Ö" comes before "ö", which would put "#Ölfeld" ahead of "#öl". Folded,
    // the shorter name is the start of the longer and goes first.
    QTest::newRow("names beyond ASCII ignore case")
        << QStringList{"#Ölfeld", "#öl", "#b"} << QStringList{"3", "1", "2"} << 0
        << QStringList{"#Ölfeld", "#b", "#öl"} << QStringList{"#b", "#öl", "#Ölfeld"};
}

void TestChannelList::sortOrder()
{
    QFETCH(QStringList, channels);
    QFETCH(QStringList, users);
    QFETCH(int, clickedColumn);
    QFETCH(QStringList, completeOrder);
    QFETCH(QStringList, clickedOrder);

    QList<ListRow> rows;
    for (int i = 0; i < channels.size(); ++i)
        rows << ListRow{channels.at(i), users.at(i), QStringLiteral("topic")};
    receiveList(rows);

    QTreeWidget* tree = h->probe().channelList();
    QCOMPARE(columnTexts(tree, 0), completeOrder);
    // The header must show the sort the rows have, or the next click on "Users" would turn the
    // wrong way.
    QCOMPARE(tree->header()->sortIndicatorSection(), 1);
    QCOMPARE(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    QHeaderView* header = tree->header();
    // The middle of the section, in the coordinates of the header's viewport. The click below must
    // go to that viewport, because it is the widget that takes a header's mouse events.
    const QPoint section(header->sectionViewportPosition(clickedColumn)
                             + header->sectionSize(clickedColumn) / 2,
                         header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
    QCOMPARE(header->sortIndicatorSection(), clickedColumn);
    // The test takes the direction from the header instead of fixing it per column. Reversing is
    // valid because no case has equal keys in its clicked column; with ties, a stable sort would
    // keep them in arrival order both ways.
    QStringList expected = clickedOrder;
    if (header->sortIndicatorOrder() == Qt::DescendingOrder)
        std::reverse(expected.begin(), expected.end());
    QCOMPARE(columnTexts(tree, 0), expected);
}

void TestChannelList::endOrderIsTheHeaderSort_data()
{
    QTest::addColumn<QStringList>("users"); // of #r0, #r1, ... in the order they arrive
    // With 0, all rows are sent in one go after the list has started.
    QTest::addColumn<int>("firstBatch");    // rows in the table before the rest arrive
    QTest::addColumn<bool>("plainRow");     // a plain item with a count is in the table too

    // Most first, with ties in arrival order, this gives #r0, #r2, #r5 (3), #r3, #r6 (2), #r1, #r4
    // (1) and #r7 (0).
    const QStringList ties{"3", "1", "3", "2", "1", "3", "2", "0"};
    // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, which would misplace both.
    // The list also has the largest and smallest 32-bit values, a text that is no number, and
    // 65536 twice for a tie.
    const QStringList wide{"70000", "-1", "65536", "x", "65535", "2147483647", "-2147483648", "0", "65536", "-70000"};
    QTest::newRow("equal counts keep their arrival order") << ties << 0 << false;
    QTest::newRow("counts past 16 bits, negative and none") << wide << 0 << false;
    QTest::newRow("part of the list already in the table") << ties << 3 << false;
    QTest::newRow("a row of another kind among them") << ties << 0 << true;
}

// However the rows reach their order at the list end, it is the order the
// view's own sort by "Users", most first, gives the rows as they came.
void TestChannelList::endOrderIsTheHeaderSort()
{
    QFETCH(QStringList, users);
    QFETCH(int, firstBatch);
    QFETCH(bool, plainRow);

    // Makes a new item on each call, since an item can be in one tree only and both the reference
    // and the real table need one. Its count of 2 ties with #r3 and #r6.
    auto plainItem = [] {
        auto* item = new QTreeWidgetItem(QStringList{"#plain", "2", "topic"});
        item->setData(1, Qt::UserRole, 2);
        return item;
    };
    QList<ListRow> rows;
    // Sorting is off in a new QTreeWidget, so the rows stay in arrival order until sortItems()
    // sorts them once.
    QTreeWidget reference;
    reference.setColumnCount(3);
    if (plainRow)
        reference.addTopLevelItem(plainItem());
    for (int i = 0; i < users.size(); ++i) {
        rows << ListRow{QStringLiteral("#r%1").arg(i), users.at(i), QStringLiteral("topic")};
        reference.addTopLevelItem(NumericTreeWidgetItem::create(rows.last().channel, users.at(i), "topic"));
    }
    reference.sortItems(1, Qt::DescendingOrder);

    startList();
    if (plainRow)
        h->probe().channelList()->addTopLevelItem(plainItem());
    // With a first batch of 3, #r0 to #r2 must be in the table before the other five are sent, or
    // the case would be no different from sending all at once. With 0, nothing is sent and the
    // wait below ends as soon as it sees the plain row or an empty table.
    sendRows(rows.mid(0, firstBatch));
    QTRY_COMPARE(h->probe().channelList()->topLevelItemCount(), firstBatch + int(plainRow));
    sendRows(rows.mid(firstBatch));
    endList();
    QCOMPARE(columnTexts(h->probe().channelList(), 0), columnTexts(&reference, 0));
}

// A later list starts from a table the user sorted otherwise, and ends
// sorted by users like the first.
void TestChannelList::laterListIntoSortedTable()
{
    // The tree pointer taken after this list is used again after the second one, so the test also
    // needs a later list to reuse the same table.
    receiveList({{"#b", "1", "x"}, {"#a", "2", "y"}});
    QTreeWidget* tree = h->probe().channelList();
    tree->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(columnTexts(tree, 0), (QStringList{"#a", "#b"}));

    receiveList({{"#x", "5", "x"}, {"#z", "50", "z"}, {"#y", "500", "y"}, {"#w", "7", "w"}});
    // "#a" and "#b" are gone: a new list replaces the old rows. The counts 500, 50, 7 and 5 give
    // this order, although the table was sorted by channel when the rows came.
    QCOMPARE(columnTexts(tree, 0), (QStringList{"#y", "#z", "#w", "#x"}));
    QCOMPARE(tree->header()->sortIndicatorSection(), 1);
    QCOMPARE(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(tree->isSortingEnabled());
}

void TestChannelList::filter_data()
{
    QTest::addColumn<QString>("text");
    // In the table's order, most users first: #python 42, #debian 7, #linux 5, #über 2, #café 1.
    QTest::addColumn<QStringList>("visible");

    // "#linux" matches by its name, "#debian" only by its topic, "All about Linux distributions".
    QTest::newRow("capitals match name and topic") << "LINUX" << QStringList{"#debian", "#linux"};
    QTest::newRow("topic only") << "snake" << QStringList{"#python"};
    // 42 is the user count of "#python" and appears in no name or topic.
    QTest::newRow("user count is not searched") << "42" << QStringList{};
    QTest::newRow("starting with a mark") << "#DEB" << QStringList{"#debian"};
    // Holds the whole topic of "#debian" and goes on past it, so the search text must be found in
    // the row's text and not the other way round.
    QTest::newRow("longer than any text") << "all about linux distributions and more" << QStringList{};
    QTest::newRow("capitals beyond ASCII") << "ÜBER" << QStringList{"#über"};
    QTest::newRow("accented topic in capitals") << "café" << QStringList{"#café"};
    // The search text is plain ASCII while the topic it must match, "CAFÉ Society", is not.
    QTest::newRow("plain letters in a text beyond ASCII") << "SOCIETY" << QStringList{"#café"};
    QTest::newRow("empty shows every row")
        << "" << QStringList{"#python", "#debian", "#linux", "#über", "#café"};
}

void TestChannelList::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, visible);

    receiveList({{"#linux", "5", "Kernel talk"},
                 {"#debian", "7", "All about Linux distributions"},
                 {"#python", "42", "Snakes and ladders"},
                 {"#über", "2", "Alles über alles"},
                 {"#café", "1", "CAFÉ Society"}});
    QLineEdit* search = h->probe().channelSearch();
    QVERIFY(search->isVisible()); // "List" is current: the search field replaces the input line

    // Hides every row first, so the real search has to bring rows back and not just hide some. For
    // the empty search text, clear() alone must do that.
    QTest::keyClicks(search, QStringLiteral("zz"));
    QCOMPARE(visibleChannels(h->probe().channelList()), QStringList{});
    search->clear();
    typeKeys(search, text);
    QCOMPARE(visibleChannels(h->probe().channelList()), visible);

    // The same rows once the table is sorted otherwise.
    h->probe().channelList()->sortByColumn(0, Qt::AscendingOrder);
    search->clear();
    typeKeys(search, text);
    // std::sort compares character codes and the table ignores case. The two agree here because
    // every channel name is in lower case.
    QStringList sortedVisible = visible;
    std::sort(sortedVisible.begin(), sortedVisible.end());
    QCOMPARE(visibleChannels(h->probe().channelList()), sortedVisible);
}

void TestChannelList::rowsAfterFilterAreShown()
{
    startList();
    sendRows({{"#linux", "5", "Kernel"}, {"#perl", "3", "Camels"}});
    // The filter works on rows already in the table, so both must have landed before anything is
    // typed.
    QTRY_COMPARE(h->probe().channelList()->topLevelItemCount(), 2);

    QTest::keyClicks(h->probe().channelSearch(), QStringLiteral("linux"));
    QCOMPARE(visibleChannels(h->probe().channelList()), QStringList{"#linux"});

    sendRows({{"#ruby", "4", "Gems"}});
    endList();
    // "#ruby" does not match "linux" and is shown all the same: neither its arrival nor the list
    // end applies the filter to it. "#perl", hidden by the typing, stays hidden.
    QCOMPARE(visibleChannels(h->probe().channelList()), (QStringList{"#linux", "#ruby"}));
}

// The filter folds each row's texts once; a row whose text changes later
// is found by its new text, and no longer by its old one.
void TestChannelList::filterFollowsChangedTexts()
{
    receiveList({{"#linux", "5", "Kernel"}, {"#perl", "3", "Camels"}});
    QTreeWidget* tree = h->probe().channelList();
    QLineEdit* search = h->probe().channelSearch();
    // This first search comes before the texts change, so that the filter has already folded the
    // old ones.
    QTest::keyClicks(search, QStringLiteral("camel"));
    QCOMPARE(visibleChannels(tree), QStringList{"#perl"});

    rowOf(tree, "#perl")->setText(2, QStringLiteral("Oysters"));
    rowOf(tree, "#linux")->setText(2, QStringLiteral("Camelot"));
    // Other capitals than the first search on purpose: QLineEdit reports no change when it is set
    // to the text it already has, and the filter would not run again.
    search->setText(QStringLiteral("CAMEL"));
    QCOMPARE(visibleChannels(tree), QStringList{"#linux"});
    // Folding is for the comparison only; the row still shows its capital.
    QCOMPARE(rowOf(tree, "#linux")->text(2), QStringLiteral("Camelot"));
}

void TestChannelList::totalsInInfoLabel()
{
    startList();
    QCOMPARE(h->probe().listInfo()->text(), QStringLiteral("Server: loading..."));
    sendRows({{"#a", "3", "x"}, {"#b", "4", "y"}});
    endList();
    // "srv" is the prefix on the server's lines, and 7 is the sum of the counts 3 and 4.
    QCOMPARE(h->probe().listInfo()->text(), QStringLiteral("srv: 2 channels, 7 users"));
    QVERIFY(h->probe().chat("Server").text().contains("*** Receiving channel list..."));
    QVERIFY(h->probe().chat("Server").text().contains("*** Channel list complete."));
}

void TestChannelList::doubleClick_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("tabOpen");

    QTest::newRow("connected, new tab") << true << false;
    QTest::newRow("connected, tab already open") << true << true;
    QTest::newRow("disconnected") << false << false;
}

void TestChannelList::doubleClick()
{
    QFETCH(bool, connected);
    QFETCH(bool, tabOpen);

    // Joined before the list is asked for, since startList() needs "List" to be the current tab
    // and so leaves it in front.
    if (tabOpen)
        QVERIFY(h->joinWithNames("#linux", "bob"));
    receiveList({{"#linux", "5", "Kernel"}, {"#perl", "3", "Camels"}});
    if (!connected) {
        h->probe().connection()->disconnectFromServer();
        QTRY_VERIFY(!h->probe().connection()->isConnected());
    }
    // With the tab already open, an earlier JOIN may be among the recorded lines; the JOIN checked
    // below must come from the double click.
    h->server.clearLines();

    QTreeWidget* tree = h->probe().channelList();
    QTreeWidgetItem* row = rowOf(tree, "#linux");
    QVERIFY(row);
    doubleClickAt(tree, centreOf(tree, row));

    // The table outlives the connection and can still be clicked, but the click opens no tab and
    // leaves "List" in front.
    if (!connected) {
        QCOMPARE(h->probe().currentTab(), QStringLiteral("List"));
        QVERIFY(!h->probe().hasTab("#linux"));
        return;
    }
    QVERIFY(h->sent("JOIN #linux"));
    // The tab is in front before the server has answered the JOIN; its reply is only sent further
    // down.
    QCOMPARE(h->probe().currentTab(), QStringLiteral("#linux"));
    // Taken before the reply and read after it, so the widgets made for the new tab must be the
    // ones that later show the topic and the button.
    const MainWindow::TabInfo tab = h->probe().tab("#linux");
    QVERIFY(tab.chatView);
    QVERIFY(tab.topicLabel);
    QVERIFY(tab.editTopicBtn);

    // Once the server answers, the tab shows the topic and, for an
    // operator, the edit button.
    h->server.sendLine(":bob!u@h JOIN #linux");
    h->server.sendLine(":srv 332 bob #linux :Kernel talk");
    h->sendNames("#linux", "@bob");
    QTRY_COMPARE(tab.topicLabel->text(), QStringLiteral("Kernel talk"));
    QTRY_VERIFY(tab.editTopicBtn->isVisible());
}

void TestChannelList::contextMenu_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("autojoin");
    // The state of the autojoin entry when the menu opens, before the choice is made.
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("choice");
    // Empty means that nothing at all may be sent.
    QTest::addColumn<QString>("sentLine");
    QTest::addColumn<QStringList>("autojoinAfter");

    QTest::newRow("listed exactly: checked, unticking removes")
        << "#linux" << QStringList{"#linux"} << true << "Autojoin on connect" << QString()
        << QStringList{};
    // Autojoin entries are compared with case, so "#Linux" is added beside "#linux" and does not
    // replace it.
    QTest::newRow("other case: unchecked, ticking adds")
        << "#Linux" << QStringList{"#linux"} << false << "Autojoin on connect" << QString()
        << QStringList{"#linux", "#Linux"};
    QTest::newRow("join sends JOIN only")
        << "#perl" << QStringList{} << false << "Join #perl" << "JOIN #perl" << QStringList{};
    QTest::newRow("dismissed") << "#perl" << QStringList{} << false << QString() << QString()
                               << QStringList{};
    // A menu reads a single "&" as a shortcut mark and "&&" as the character itself. The entry
    // therefore needs two, while the JOIN line has one.
    QTest::newRow("local channel: & is no shortcut mark")
        << "&local" << QStringList{} << false << "Join &&local" << "JOIN &local" << QStringList{};
}

void TestChannelList::contextMenu()
{
    QFETCH(QString, channel);
    QFETCH(QStringList, autojoin);
    QFETCH(bool, checked);
    QFETCH(QString, choice);
    QFETCH(QString, sentLine);
    QFETCH(QStringList, autojoinAfter);

    receiveList({{"#linux", "5", "a"}, {"#Linux", "4", "b"}, {"#perl", "3", "c"}, {"&local", "2", "d"}});
    h->probe().favoriteChannels() = autojoin;
    h->server.clearLines();

    QTreeWidget* tree = h->probe().channelList();
    QTreeWidgetItem* row = rowOf(tree, channel);
    QVERIFY(row);

    QStringList shown;
    // Starts as the opposite of what is expected, so the later comparison fails if the menu is
    // never seen.
    bool shownChecked = !checked;
    ModalAnswerer answer;
    // Set up before the menu opens. The texts and the check mark are copied out while the menu is
    // there, because choosing an entry closes it.
    answer.then<QMenu>([&](QMenu* menu) {
        shown = menuTexts(menu);
        shownChecked = menuEntry(menu, "Autojoin on connect")->isChecked();
        chooseFromMenu(menu, choice);
    });
    contextMenuAt(tree, centreOf(tree, row));
    QVERIFY(answer.allAnswered());

    QCOMPARE(shown, (QStringList{"Join " + QString(channel).replace("&", "&&"), "Autojoin on connect"}));
    QCOMPARE(shownChecked, checked);
    QCOMPARE(h->probe().favoriteChannels(), autojoinAfter);
    QCOMPARE(h->probe().currentTab(), QStringLiteral("List"));
    const QStringList expected = sentLine.isEmpty() ? QStringList{} : QStringList{sentLine};
    // Compares every line sent since clearLines(), so changing autojoin or dismissing the menu
    // must send nothing, and joining exactly one line.
    QCOMPARE(h->linesSentUntilNow(), expected);
}

void TestChannelList::closingListWhileItArrives()
{
    startList();
    sendRows({{"#a", "1", "x"}});
    QTRY_COMPARE(h->probe().channelList()->topLevelItemCount(), 1);

    h->probe().closeTab(h->probe().tabIndex("List"));
    QVERIFY(!h->probe().hasTab("List"));
    QVERIFY(!h->probe().channelList());

    // The server does not know that the tab is gone and goes on sending. These rows and the list
    // end must be taken in without a table and must not open the tab again.
    sendRows({{"#b", "2", "y"}});
    endList();
    QVERIFY(h->probe().chat("Server").text().contains("*** Channel list complete."));
    QVERIFY(!h->probe().channelList());

    // The next list builds the tab again.
    receiveList({{"#c", "3", "z"}});
    QCOMPARE(columnTexts(h->probe().channelList(), 0), QStringList{"#c"});
}

// Rows still waiting for their batch when the tab closes belong to the
// closed table, never to that of a list asked for at once after it.
void TestChannelList::closingListDropsWaitingRows()
{
    startList();
    IRCConnection* engine = h->probe().connection();
    QObject scope; // ends the connection below with the test
    // Closes the tab in the middle of handling the first row. Qt calls slots in the order they
    // were connected, so those connected earlier have already had the row. The single shot keeps
    // "#c" of the next list from closing its tab too.
    connect(engine, &IRCConnection::listChannelReceived, &scope,
            [this] { h->probe().closeTab(h->probe().tabIndex("List")); }, Qt::SingleShotConnection);
    sendRows({{"#a", "1", "x"}});
    QTRY_VERIFY(!h->probe().hasTab("List"));

    // The first list never gets its 323, so this one starts while the first is still unfinished.
    receiveList({{"#c", "3", "z"}});
    QCOMPARE(columnTexts(h->probe().channelList(), 0), QStringList{"#c"});
}

// The list state goes with the connection: rows still waiting for the
// table are dropped, the table paints again, and on the next connection
// the server's own lines show on "Server" once more.
void TestChannelList::connectionLostDuringList()
{
    startList();
    QTreeWidget* tree = h->probe().channelList();
    sendRows({{"#a", "1", "x"}});
    QTRY_COMPARE(tree->topLevelItemCount(), 1);
    sendRows({{"#b", "2", "y"}});

    IRCConnection* engine = h->probe().connection();
    // No row count is ever -1, so the comparison below fails if disconnected() never fires.
    int rowsAtDisconnect = -1;
    QObject scope; // ends the connection below with the test
    connect(engine, &IRCConnection::disconnected, &scope, [&] { rowsAtDisconnect = tree->topLevelItemCount(); });
    h->server.closeClient();
    QTRY_VERIFY(!engine->isConnected());
    QVERIFY(!h->probe().inList());
    QVERIFY(tree->updatesEnabled());
    QVERIFY(tree->isSortingEnabled()); // the header sorts on click
    // Twice the batch time, 400 ms, leaves room for a timer that was started just before the
    // connection went.
    QTest::qWait(2 * RowBatchMs); // a batch still due would land by now
    QCOMPARE(tree->topLevelItemCount(), rowsAtDisconnect);

    engine->connectToServer(h->server.host(), h->server.port(), "bob", "Real Name", false);
    QVERIFY(h->server.waitForClient());
    QVERIFY(h->server.acceptRegistration("bob"));
    h->server.sendLine("NOTICE AUTH :*** Looking up your hostname");
    h->server.sendLine(":srv 372 bob :- Message of the day");
    h->server.sendLine("ERROR :Closing link");
    // Lines are handled in the order they are sent, so once the last one shows, the two before it
    // can be checked without waiting.
    QTRY_VERIFY(h->probe().chat("Server").text().contains("<< ERROR :Closing link"));
    const QString server = h->probe().chat("Server").text();
    QVERIFY(server.contains("<< NOTICE AUTH :*** Looking up your hostname"));
    QVERIFY(server.contains(":srv 372 bob :- Message of the day"));
}

void TestChannelList::listFromRealServer_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ngircd") << int(IrcServerFixture::Ngircd);
    QTest::newRow("inspircd") << int(IrcServerFixture::Inspircd);
}

// Channels another user made, as the server lists them, most users first.
void TestChannelList::listFromRealServer()
{
    QFETCH(int, kind);
    IrcServerFixture server{IrcServerFixture::Kind(kind)};
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    IrcTestClient alice;
    IrcTestClient carol;
    QVERIFY(alice.connectTo(server.host(), server.plainPort()) && alice.registerNick("alice"));
    QVERIFY(carol.connectTo(server.host(), server.plainPort()) && carol.registerNick("carol"));
    alice.send("JOIN #alpha");
    alice.send("TOPIC #alpha :All about Linux");
    alice.send("JOIN #beta");
    carol.send("JOIN #beta");
    // Both waits come before bob asks for the list: "#beta" must count carol, and "#alpha" must
    // have its topic. 366 ends the names reply that follows her JOIN.
    QVERIFY(!carol.waitFor(QRegularExpression(" 366 carol #beta ")).isNull());
    QVERIFY(!alice.waitFor(QRegularExpression("TOPIC #alpha :All about Linux")).isNull());

    // Replaces the harness init() connected to the scripted server; the old one is destroyed by
    // this assignment.
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->startAt(server.host(), server.plainPort(), "bob"));
    menuAction(h->window(), QStringLiteral("Channel &List"))->trigger();
    // Both conditions are needed: inList() is also false before the reply begins, and two rows may
    // be in the table while the list is still arriving.
    QTRY_VERIFY_WITH_TIMEOUT(!h->probe().inList() && h->probe().channelList()->topLevelItemCount() >= 2, 5000);

    QTreeWidget* tree = h->probe().channelList();
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("#beta"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("2"));
    QTreeWidgetItem* alpha = rowOf(tree, "#alpha");
    QVERIFY(alpha);
    QCOMPARE(alpha->text(1), QStringLiteral("1"));
    // Not an exact match, since a server may put the channel's modes in front of the topic, as the
    // rows in screenshotOfFullList() do.
    QVERIFY(alpha->text(2).contains("All about Linux"));
    QTest::keyClicks(h->probe().channelSearch(), "LINUX");
    QCOMPARE(visibleChannels(tree), QStringList{"#alpha"});
}

// A few hundred rows as a person sees them; with VELKORO_SCREENSHOT_DIR set
// (under xvfb-run, QT_QPA_PLATFORM=xcb) the window is saved there as list.png.
void TestChannelList::screenshotOfFullList()
{
    // The counts jump about, so the rows arrive unsorted: #channel10 has 370 users and #channel11
    // has 407 % 400 = 7. No two are equal, as 37 and 400 share no factor and there are fewer than
    // 400 rows.
    QList<ListRow> rows;
    for (int i = 0; i < 300; ++i)
        rows << ListRow{QStringLiteral("#channel%1").arg(i), QString::number((i * 37) % 400),
                        QStringLiteral("[+nt] Topic of channel %1 https://example.org/%1").arg(i)};
    receiveList(rows);
    QCOMPARE(h->probe().channelList()->topLevelItemCount(), 300);
    QCOMPARE(h->probe().listInfo()->text(), QStringLiteral("srv: 300 channels, 59450 users"));

    // The checks above run on every machine; only saving the picture depends on the variable.
    const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("VELKORO_SCREENSHOT_DIR is not set");
    QTest::qWait(200);
    // save() creates no directories, so the one named by the variable must exist, or the test
    // fails here.
    QVERIFY(h->window()->grab().save(dir + QStringLiteral("/list.png")));
}

// Supplies main() with the QApplication that widgets need. The .moc include below belongs to it: a
// Q_OBJECT class declared in a .cpp file gets its generated code that way.
QTEST_MAIN(TestChannelList)
#include "tst_channellist.moc"
