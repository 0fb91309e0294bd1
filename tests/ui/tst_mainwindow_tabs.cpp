// Tabs of the main window: kinds, opening, switching, the four ways of
// closing, the "×" buttons, the tab menu and watch entries, users named like
// the fixed tabs, renames onto open chats, and how titles are drawn and how
// wide tabs are, against a loopback server that records what the window sends.

#include "ChatLog.h"
#include "FakeIrcServer.h"
#include "Gestures.h"
#include "Looks.h"
#include "MainWindowProbe.h"
#include "ModalAnswerer.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// The colour a close button's "×" is drawn in.
QColor crossColour(QPushButton* button)
{
    // A style sheet's colours reach the palette only once the widget is polished, and that
    // normally waits until it is first shown. Asking earlier could return the default text colour
    // instead of the one the sheet gives.
    button->ensurePolished();
    return button->palette().color(QPalette::ButtonText);
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, init, cleanup and the _data
// slots. A slot named like a test plus _data fills the table for that test, which then runs once
// per row. init and cleanup surround each row, so no tab, draft or connection carries over from
// one row to the next. Tests that don't call connectToServer work on a window that is offline.
class TestMainWindowTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kindsByName_data();
    void kindsByName();
    void newTabCurrentOnlyFromServer();
    void closeChannel_data();
    void closeChannel();
    void closePrivateRemovesWatch();
    void closeButtonFindsItsTabAfterCloses();
    void closingLeftOfCurrentKeepsCurrent();
    void closeButtonsAfterManyOpensAndCloses();
    void closingCurrentEndsBlinkOfNextCurrent();
    void inputTextKeptPerTab();
    void highlightStaysWithItsTabOnClose();
    void tabMenu_data();
    void tabMenu();
    void channelListEntryReusesListTab();
    void nickOfFixedTabIsPrivateChat_data();
    void nickOfFixedTabIsPrivateChat();
    void listCommandAfterChatWithList();
    void renameOntoExistingTabMerges_data();
    void renameOntoExistingTabMerges();
    void renameMovesUnsentText_data();
    void renameMovesUnsentText();
    void ampersandIsNoMnemonic();
    void ampersandPaintedAsWritten_data();
    void ampersandPaintedAsWritten();
    void tabsHoldTheirTitles_data();
    void tabsHoldTheirTitles();
    void backgroundTitlesReadable_data();
    void backgroundTitlesReadable();
    void longTitleElided_data();
    void longTitleElided();
    void serverTabHasNoCloseButton_data();
    void serverTabHasNoCloseButton();

private:
    void connectToServer();
    // Gives the lines recorded from index from on, without the sentinel this helper adds. Take
    // from out of server->lines().size() just before the action under test.
    QStringList sentSince(int from) const;

    // Declared in the order they depend on each other: the probe holds on to the window. Members
    // are destroyed in reverse, so even without cleanup the probe would go first and the server
    // last.
    std::unique_ptr<FakeIrcServer> server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

void TestMainWindowTabs::initTestCase()
{
    // QSettings objects made without arguments find their storage through these two names, so they
    // have to be set before init builds the first window.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
}

void TestMainWindowTabs::init()
{
    // The server listens before a window exists, so its host and port are ready when
    // connectToServer asks for them.
    server = std::make_unique<FakeIrcServer>();
    QVERIFY(server->listen());
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The window brings up one connect dialog of its own after it is shown. It is waited for and
    // closed here, so that it can't turn up in the middle of a test and take the focus or the
    // keys.
    QTRY_COMPARE_WITH_TIMEOUT(probe->visibleConnectDialogs(), 1, 5000);
    probe->closeConnectDialogs();
}

void TestMainWindowTabs::cleanup()
{
    // The connection belongs to the window and is reached through the probe, so hanging up has to
    // come before the resets below. The guard is for an init that stopped at a failed check,
    // before the probe was made.
    if (server && probe)
        server->hangUp(*probe->connection());
    probe.reset();
    window.reset();
    server.reset();
}

void TestMainWindowTabs::connectToServer()
{
    // The nick "me" matters to the tests: rows from "me" count as the user's own, and the server
    // lines they send are addressed to "me".
    probe->connection()->connectToServer(server->host(), server->port(), QStringLiteral("me"),
                                         QStringLiteral("Me"), false);
    QVERIFY(server->waitForClient());
    QVERIFY(server->acceptRegistration(QStringLiteral("me")));
    // acceptRegistration covers the server's side. The window reads the answer in its own event
    // loop, so the test waits until the client sees itself as registered too.
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isRegistered(), 5000);
}

// Lines the window sent from index from on, after a round trip that makes
// sure everything sent before has arrived.
QStringList TestMainWindowTabs::sentSince(int from) const
{
    // One connection delivers lines in the order they were sent, so once the sentinel has arrived,
    // everything sent before it has too. This is also how a test can show that nothing was sent:
    // an empty result is an answer, not a wait cut short.
    probe->connection()->sendRaw(QStringLiteral("PING :sentinel"));
    const QRegularExpression sentinel(QStringLiteral("^PING :sentinel$"));
    // An earlier sentinel may stand before from; only one after it counts.
    (void)QTest::qWaitFor([&] { return server->indexOfLine(sentinel, from) >= 0; }, 5000);
    QStringList lines = server->lines().mid(from);
    // Sentinels are dropped wherever they stand, so a range that spans an earlier call stays
    // clean. With from at 4 and the lines "PART #a :Leaving" and "PING :sentinel" at 4 and 5, the
    // result is just the PART.
    lines.removeAll(QStringLiteral("PING :sentinel"));
    return lines;
}

void TestMainWindowTabs::kindsByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("topicBar");
    QTest::addColumn<bool>("userList");
    QTest::addColumn<bool>("emoji");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("searchField");
    // A plain string literal streamed into a row is stored as a QString, which is what the QString
    // columns expect. The three flags are topicBar, userList and emoji, in that order.
    QTest::newRow("channel") << "#chan" << true << true << true << "Type a message..." << false;
    QTest::newRow("private") << "bob" << false << false << true << "Type a message..." << false;
    QTest::newRow("list") << "List" << false << false << false << "Type a message..." << true;
    QTest::newRow("server") << "Server" << false << false << false << "Type a command..." << false;
}

void TestMainWindowTabs::kindsByName()
{
    QFETCH(QString, name);
    QFETCH(bool, topicBar);
    QFETCH(bool, userList);
    QFETCH(bool, emoji);
    QFETCH(QString, placeholder);
    QFETCH(bool, searchField);

    if (name == QLatin1String("List"))
        probe->addListTab();
    else
        probe->append(name, QStringLiteral("hello"), QStringLiteral("someone"));
    // Going to another tab and back makes the last step a real switch for each kind. Without it
    // "Server", which is in front from the start, would be checked in its initial state and not
    // after the code that sets up the controls on a switch.
    probe->append(QStringLiteral("#other"), QStringLiteral("x"), QStringLiteral("someone"));
    probe->makeCurrent(QStringLiteral("#other"));
    probe->makeCurrent(name);

    QCOMPARE(probe->currentTab(), name);
    const MainWindow::TabInfo record = probe->tab(name);
    QCOMPARE(record.topicBar != nullptr, topicBar);
    QCOMPARE(probe->tabWidget()->tabToolTip(probe->tabIndex(name)), name);
    // isVisible is true only if all the parents are visible as well, so these checks depend on
    // init having shown the window.
    QCOMPARE(probe->userList()->isVisible(), userList);
    QCOMPARE(probe->emojiButton()->isVisible(), emoji);
    QCOMPARE(probe->inputLine()->placeholderText(), placeholder);
    QCOMPARE(probe->bottomStack()->currentWidget() == probe->channelSearch(), searchField);
    // Only the private chat's record names a partner; for the other three kinds the field must
    // stay empty.
    QCOMPARE(record.peerNick, name == QLatin1String("bob") ? name : QString());
    if (name != QLatin1String("List")) {
        QVERIFY(record.chatView);
        // A right click in the chat is handled by a handler that shows nothing.
        QCOMPARE(record.chatView->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(record.chatView->isReadOnly());
    }
}

// A row of the user's own opens its tab in front while "Server" is current;
// one from anybody else never takes the screen.
void TestMainWindowTabs::newTabCurrentOnlyFromServer()
{
    connectToServer();
    // Both a private chat and a channel opened by somebody else are tried, since each is a
    // different kind of tab and neither may come to the front.
    probe->append(QStringLiteral("dave"), QStringLiteral("hi"), QStringLiteral("dave"));
    probe->append(QStringLiteral("#z"), QStringLiteral("hi"), QStringLiteral("dave"));
    QCOMPARE(probe->currentTab(), QStringLiteral("Server"));
    probe->append(QStringLiteral("#a"), QStringLiteral("one"), QStringLiteral("me"));
    QCOMPARE(probe->currentTab(), QStringLiteral("#a"));
    // This row is the user's own as well, but now "#a" is current and not "Server", so "#b" opens
    // behind it. carol's row fails on both counts.
    probe->append(QStringLiteral("#b"), QStringLiteral("two"), QStringLiteral("me"));
    probe->append(QStringLiteral("carol"), QStringLiteral("three"), QStringLiteral("carol"));
    QCOMPARE(probe->currentTab(), QStringLiteral("#a"));
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "dave", "#z", "#a", "#b", "carol"}));
}

void TestMainWindowTabs::closeChannel_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("connected");
    // Four ways of closing, each with and without a connection, make eight rows. The text in how
    // is compared again in the test to pick the action, so a new way needs a branch there; an
    // unknown text would fall through to the menu.
    for (const char* how : {"button", "double click", "close key", "menu"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, connected").arg(how))) << how << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, disconnected").arg(how))) << how << false;
    }
}

void TestMainWindowTabs::closeChannel()
{
    QFETCH(QString, how);
    QFETCH(bool, connected);
    if (connected)
        connectToServer();
    probe->append(QStringLiteral("#a"), QStringLiteral("hello"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("#a"));
    // Both counts are taken after the tab exists and right before it closes, so the lines of the
    // registration and the rows already in "Server" stay out of the comparison.
    const int sentBefore = server->lines().size();
    const int serverRowsBefore = probe->chat(QStringLiteral("Server")).count();

    // The rectangle is read while the tab still exists. Its centre is the point for the double
    // click and for the context menu.
    const QRect rect = probe->tabBar()->tabRect(probe->tabIndex(QStringLiteral("#a")));
    if (how == QLatin1String("button")) {
        probe->closeButton(QStringLiteral("#a"))->click();
    } else if (how == QLatin1String("double click")) {
        QTest::mouseDClick(probe->tabBar(), Qt::LeftButton, {}, rect.center());
    } else if (how == QLatin1String("close key")) {
        // A key sequence reaches its shortcut only in the active window, and activation is granted
        // by the window system some time later, so it is waited for.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keySequence(window.get(), QKeySequence::Close);
    } else {
        // The answer has to be prepared before the menu is asked for: tabContextMenu does not
        // return until the menu is gone, so nothing after it could choose an entry.
        ModalAnswerer answer;
        answer.chooseFromMenu(QStringLiteral("Close"));
        probe->tabContextMenu(rect.center());
        QVERIFY(answer.allAnswered());
    }

    // Polling accepts a close that is done at once as well as one that finishes in a later turn of
    // the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!probe->hasTab(QStringLiteral("#a")), 2000);
    QCOMPARE(probe->tabTexts(), QStringList{QStringLiteral("Server")});
    QCOMPARE(probe->currentTab(), QStringLiteral("Server"));
    if (connected) {
        // The whole list is compared, so a second PART or any other line sent by the close would
        // fail here too.
        QCOMPARE(sentSince(sentBefore), QStringList{QStringLiteral("PART #a :Leaving")});
        QCOMPARE(probe->chat(QStringLiteral("Server")).cells(probe->chat(QStringLiteral("Server")).count()).last(),
                 QStringLiteral("*** You left #a"));
    } else {
        // With no connection there is no channel to leave, so the close must not add a row about
        // leaving to "Server".
        QCOMPARE(probe->chat(QStringLiteral("Server")).count(), serverRowsBefore);
    }
}

void TestMainWindowTabs::closePrivateRemovesWatch()
{
    connectToServer();
    const int before = server->lines().size();
    probe->append(QStringLiteral("Bob"), QStringLiteral("hi"), QStringLiteral("Bob"));
    // The set of watched nicks holds them in lower case, while the WATCH lines further down keep
    // the spelling "Bob".
    QCOMPARE(probe->watchedNicks(), QSet<QString>{QStringLiteral("bob")});
    probe->closeTab(probe->tabIndex(QStringLiteral("Bob")));
    QVERIFY(probe->watchedNicks().isEmpty());
    probe->append(QStringLiteral("Bob"), QStringLiteral("again"), QStringLiteral("Bob"));
    // One check covers the whole life of the entry: added with the first row, removed with the
    // close, added again with the new chat. A close that forgot the watch would lack the middle
    // line, and a set left uncleaned would lack the last one.
    QCOMPARE(sentSince(before), (QStringList{"WATCH +Bob", "WATCH -Bob", "WATCH +Bob"}));
    QCOMPARE(probe->chat(QStringLiteral("Bob")).count(), 1); // a new, empty chat
    // Starting from the end of the record, this shows that nothing more was sent after the third
    // WATCH line.
    QVERIFY(sentSince(server->lines().size()).isEmpty());
}

void TestMainWindowTabs::closeButtonFindsItsTabAfterCloses()
{
    for (const char* name : {"#a", "#b", "#c"})
        probe->append(QString::fromLatin1(name), QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("Server"));

    // Closing "#a" moves "#b" from index 2 to 1 and "#c" from 3 to 2. A button that remembered the
    // index it was made with would now close "#c" when "#b" is clicked, so the lists after each
    // click tell the two apart.
    probe->closeButton(QStringLiteral("#a"))->click();
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "#b", "#c"}));
    probe->closeButton(QStringLiteral("#b"))->click();
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "#c"}));
    QTest::qWait(0); // the replaced buttons go away on the next turn
    QCOMPARE(probe->tabBar()->findChildren<QPushButton*>().size(), 1); // "Server" has none
}

void TestMainWindowTabs::closingLeftOfCurrentKeepsCurrent()
{
    for (const char* name : {"#a", "#b", "#c"})
        probe->append(QString::fromLatin1(name), QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("#c"));
    // "#c" moves from index 3 to 2 here. The current tab has to follow the widget and not the
    // number, or the selection would land on another tab.
    probe->closeTab(probe->tabIndex(QStringLiteral("#a")));
    QCOMPARE(probe->currentTab(), QStringLiteral("#c"));
    // The white cross marks the current tab and grey the others. Closing a tab shifts the indexes,
    // so the colours are checked after the close to see that they moved along.
    QCOMPARE(crossColour(probe->closeButton(QStringLiteral("#c"))), QColor(QStringLiteral("#FFFFFF")));
    QCOMPARE(crossColour(probe->closeButton(QStringLiteral("#b"))), QColor(QStringLiteral("#999999")));
}

// After many tabs came and went, in every place and with the current one
// among them, every tab but "Server" has one "×" of its own, white only on
// the current tab, and each closes the tab it sits on.
void TestMainWindowTabs::closeButtonsAfterManyOpensAndCloses()
{
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names << (i % 3 == 2 ? QStringLiteral("nick%1").arg(i) : QStringLiteral("#chan%1").arg(i));
    for (const QString& name : std::as_const(names))
        probe->append(name, QStringLiteral("x"), QStringLiteral("x"));

    // Clicks the tab's own button and takes the name out of the expected list as well, so names
    // stays the order the bar should show, without "Server".
    auto close = [&](const QString& name) {
        probe->closeButton(name)->click();
        names.removeOne(name);
    };
    probe->makeCurrent(QStringLiteral("#chan10"));
    close(QStringLiteral("#chan0"));  // left of the current tab
    close(QStringLiteral("#chan10")); // the current tab
    close(QStringLiteral("#chan28")); // right of it
    probe->makeCurrent(QStringLiteral("nick29"));
    close(QStringLiteral("nick29"));  // the current and last tab
    probe->makeCurrent(QStringLiteral("#chan4"));
    // After "#chan0" went, these three stand next to each other at indexes 1 to 3, right before
    // the current "#chan4". Each close moves the current tab one place to the left.
    for (const char* name : {"#chan1", "nick2", "#chan3"})
        close(QString::fromLatin1(name)); // a run left of the current tab
    probe->append(QStringLiteral("#late"), QStringLiteral("x"), QStringLiteral("x"));
    names << QStringLiteral("#late");
    // Of 30 names 7 were closed and 1 was added, so 24 tabs follow "Server". "#late" has to come
    // last.
    QCOMPARE(probe->tabTexts(), QStringList{QStringLiteral("Server")} + names);

    QTest::qWait(0); // closed tabs' buttons go on the next turn
    HighlightTabBar* bar = probe->tabBar();
    // A set counts a button once however often it turns up, so its size shows below that no two
    // tabs share one.
    QSet<QWidget*> buttons;
    QCOMPARE(bar->closeButton(0), nullptr);
    for (int i = 1; i < bar->count(); ++i) {
        auto* button = qobject_cast<QPushButton*>(bar->closeButton(i));
        QVERIFY(button);
        buttons.insert(button);
        QCOMPARE(button->text(), QString(QChar(0x00D7)));
        // The lookup from button to tab is what a click relies on, so it must agree with the
        // lookup from tab to button at each index.
        QCOMPARE(bar->tabOfCloseButton(button), i);
        const bool current = i == bar->currentIndex();
        QVERIFY2(crossColour(button) == QColor(current ? "#FFFFFF" : "#999999"),
                 qPrintable(bar->tabText(i)));
    }
    QCOMPARE(buttons.size(), bar->count() - 1);
    // Counts the buttons that still exist as children of the bar, including any that belong to no
    // tab. It fails if a closed tab leaves its button behind.
    QCOMPARE(bar->findChildren<QPushButton*>().size(), bar->count() - 1);

    // Looking up a button is one thing, and closing the right tab with it is another, so one more
    // is clicked after all the shifting.
    probe->closeButton(QStringLiteral("#chan6"))->click();
    names.removeOne(QStringLiteral("#chan6"));
    QCOMPARE(probe->tabTexts(), QStringList{QStringLiteral("Server")} + names);
}

// The tab that becomes current because the current one closed stops
// blinking: its highlight is seen.
void TestMainWindowTabs::closingCurrentEndsBlinkOfNextCurrent()
{
    for (const char* name : {"#a", "carol"})
        probe->append(QString::fromLatin1(name), QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("#a"));
    // carol's line arrives while "#a" is in front, which sets the highlight. The check after it
    // makes sure there is a blink to end.
    probe->append(QStringLiteral("carol"), QStringLiteral("hello"), QStringLiteral("carol"));
    QVERIFY(probe->tabBar()->isHighlighted(probe->tabIndex(QStringLiteral("carol"))));

    probe->closeButton(QStringLiteral("#a"))->click();
    QCOMPARE(probe->currentTab(), QStringLiteral("carol"));
    // The record and the tab bar each keep a highlight state, and both have to be cleared. All
    // indexes are looked at because carol moves from 2 to 1 with the close, and a state left at
    // either number would be wrong.
    QVERIFY(!probe->tab(QStringLiteral("carol")).highlighted);
    for (int i = 0; i < probe->tabBar()->count(); ++i)
        QVERIFY2(!probe->tabBar()->isHighlighted(i), qPrintable(probe->tabBar()->tabText(i)));
}

void TestMainWindowTabs::inputTextKeptPerTab()
{
    probe->append(QStringLiteral("#a"), QStringLiteral("x"), QStringLiteral("x"));
    probe->append(QStringLiteral("#b"), QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("#a"));
    probe->inputLine()->setText(QStringLiteral("half a thought"));
    probe->makeCurrent(QStringLiteral("#b"));
    // The tabs share one input line, so the text typed for "#a" has to be put away on the switch
    // and must not show under "#b".
    QCOMPARE(probe->inputLine()->text(), QString());
    probe->makeCurrent(QStringLiteral("#a"));
    QCOMPARE(probe->inputLine()->text(), QStringLiteral("half a thought"));

    // The draft goes with the tab. If it were kept by name after the close, a new "#a" would start
    // with the old text.
    probe->closeTab(probe->tabIndex(QStringLiteral("#a")));
    probe->append(QStringLiteral("#a"), QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("#a"));
    QCOMPARE(probe->inputLine()->text(), QString());
}

void TestMainWindowTabs::highlightStaysWithItsTabOnClose()
{
    for (const char* name : {"#a", "#b", "carol"})
        probe->append(QString::fromLatin1(name), QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("#a"));
    probe->append(QStringLiteral("carol"), QStringLiteral("hello"), QStringLiteral("carol"));
    // The order is "Server", "#a", "#b", "carol", so carol stands at 3 and the current "#a" at 1.
    QVERIFY(probe->tabBar()->isHighlighted(3));

    probe->closeTab(probe->tabIndex(QStringLiteral("#b")));
    QCOMPARE(probe->tabIndex(QStringLiteral("carol")), 2);
    // The highlight has to move from 3 to 2 together with its tab. Three tabs are left, at 0 to 2,
    // so index 3 is past the end and must read as not highlighted instead of giving back the old
    // state.
    QVERIFY(probe->tabBar()->isHighlighted(2));
    QVERIFY(!probe->tabBar()->isHighlighted(1));
    QVERIFY(!probe->tabBar()->isHighlighted(3));

    probe->makeCurrent(QStringLiteral("carol"));
    QVERIFY(!probe->tabBar()->isHighlighted(2));
    QVERIFY(!probe->tab(QStringLiteral("carol")).highlighted);
}

void TestMainWindowTabs::tabMenu_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("menuShown");
    QTest::newRow("private") << "bob" << true;
    QTest::newRow("channel") << "#a" << true;
    QTest::newRow("server") << "Server" << false;
}

void TestMainWindowTabs::tabMenu()
{
    QFETCH(QString, name);
    QFETCH(bool, menuShown);
    if (name != QLatin1String("Server"))
        probe->append(name, QStringLiteral("x"), QStringLiteral("x"));

    QStringList entries;
    // Starts as true so that the check for an unchecked entry passes only if the handler below
    // really ran and read the menu.
    bool checked = true;
    ModalAnswerer answer;
    answer.then<QMenu>([&](QMenu* menu) {
        entries = menuTexts(menu);
        checked = menuEntry(menu, QStringLiteral("Autojoin on connect"))->isChecked();
        chooseFromMenu(menu, QString());
    });
    // The menu runs its own loop: once this returns, no menu will show.
    probe->tabContextMenu(probe->tabBar()->tabRect(probe->tabIndex(name)).center());

    // The handler is used up when a menu appears. For "Server" no menu comes, so it is still
    // waiting and the count is 1.
    QCOMPARE(answer.pending(), menuShown ? 0 : 1);
    if (menuShown) {
        QCOMPARE(entries, (QStringList{"Close", "Autojoin on connect"}));
        QVERIFY(!checked);
    } else {
        QVERIFY(entries.isEmpty());
    }
    QVERIFY(probe->hasTab(name));
}

void TestMainWindowTabs::channelListEntryReusesListTab()
{
    connectToServer();
    // The entry is looked up by its text as written in the menu, with the "&" that marks its
    // shortcut letter.
    QAction* entry = menuAction(window.get(), QStringLiteral("Channel &List"));
    QVERIFY(entry);

    const int before = server->lines().size();
    // Triggered twice on purpose: each time the list is asked for again, but the second time the
    // tab that is already open is used.
    entry->trigger();
    entry->trigger();
    QCOMPARE(sentSince(before), (QStringList{"LIST", "LIST"}));
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "List"}));
    QCOMPARE(probe->currentTab(), QStringLiteral("List"));
    QCOMPARE(probe->bottomStack()->currentWidget(), probe->channelSearch());
    QVERIFY(!probe->emojiButton()->isVisible());
}

void TestMainWindowTabs::nickOfFixedTabIsPrivateChat_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("listTabFirst");
    QTest::newRow("Server") << "Server" << false;
    QTest::newRow("List") << "List" << false;
    QTest::newRow("List, list tab open") << "List" << true;
}

// A user may be called like a fixed tab; the chat with them is a private tab
// of its own, and nothing of it reaches the fixed tab.
void TestMainWindowTabs::nickOfFixedTabIsPrivateChat()
{
    QFETCH(QString, nick);
    QFETCH(bool, listTabFirst);
    connectToServer();
    if (listTabFirst)
        probe->addListTab();
    // For "Server", and for "List" with the list tab open, this is the fixed tab. For "List"
    // without it there may be no widget, which the comparison below allows for.
    const TabInfo fixedBefore = probe->tab(nick);
    const int serverRows = probe->chat(QStringLiteral("Server")).count();
    const int before = server->lines().size();

    // The text begins with "*** " like the rows the window itself writes into "Server", so it
    // would pass for one of them if it ended up there.
    const QString spoof = QStringLiteral("*** You are marked as away (spoofed)");
    server->sendLine(QStringLiteral(":%1!u@h PRIVMSG me :%2").arg(nick, spoof));
    QTRY_VERIFY_WITH_TIMEOUT(probe->chatTabRows(nick).senderAndText().contains(nick + u'|' + spoof), 3000);

    const TabInfo chat = probe->chatTab(nick);
    QVERIFY(chat.widget != probe->tab(QStringLiteral("Server")).widget);
    QVERIFY(!fixedBefore.widget || chat.widget != fixedBefore.widget);
    QCOMPARE(probe->chat(QStringLiteral("Server")).count(), serverRows);
    QCOMPARE(chat.peerNick, nick);
    QCOMPARE(probe->tabWidget()->tabText(probe->tabWidget()->indexOf(chat.widget)), nick);
    QCOMPARE(sentSince(before), QStringList{QStringLiteral("WATCH +") + nick});

    // The tab is chosen by its widget, because two tabs may now carry the same title and a name
    // would not say which is meant.
    probe->tabWidget()->setCurrentWidget(chat.widget);
    QCOMPARE(probe->bottomStack()->currentIndex(), 0);
    QVERIFY(probe->inputLine()->isVisible());
    QVERIFY(probe->emojiButton()->isVisible());
    QCOMPARE(probe->inputLine()->placeholderText(), QStringLiteral("Type a message..."));

    // In the background the partner's lines call for attention.
    probe->makeCurrent(QStringLiteral("Server"));
    server->sendLine(QStringLiteral(":%1!u@h PRIVMSG me :again").arg(nick));
    QTRY_VERIFY_WITH_TIMEOUT(probe->chatTab(nick).highlighted, 3000);

    // The user list opens the same chat, already watched.
    server->sendLine(QStringLiteral(":me!u@h JOIN #room"));
    server->sendLine(QStringLiteral(":srv 353 me = #room :me %1").arg(nick));
    server->sendLine(QStringLiteral(":srv 366 me #room :End of /NAMES list."));
    QTRY_VERIFY_WITH_TIMEOUT(probe->members(QStringLiteral("#room")).contains(nick), 3000);
    // The window asks for the names itself after joining. That line is waited for here, since one
    // arriving late would fall behind beforeClose and spoil the check that the close sends just
    // the WATCH line.
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^NAMES #room$"))));
    probe->makeCurrent(QStringLiteral("#room"));
    const QList<QListWidgetItem*> items = probe->userList()->findItems(nick, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    doubleClickAt(probe->userList(), centreOf(probe->userList(), items.first()));
    QCOMPARE(probe->tabWidget()->currentWidget(), chat.widget);

    const int beforeClose = server->lines().size();
    probe->closeTab(probe->tabWidget()->indexOf(chat.widget));
    // Once the tab is gone the record comes back without a widget. The two checks at the end make
    // sure that the close did not hit the fixed tab of the same name.
    QVERIFY(!probe->chatTab(nick).widget);
    QCOMPARE(sentSince(beforeClose), QStringList{QStringLiteral("WATCH -") + nick});
    QVERIFY(probe->tab(QStringLiteral("Server")).chatView);
    QCOMPARE(probe->hasTab(QStringLiteral("List")), listTabFirst);
}

void TestMainWindowTabs::listCommandAfterChatWithList()
{
    connectToServer();
    server->sendLine(QStringLiteral(":List!u@h PRIVMSG me :hi"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->chatTab(QStringLiteral("List")).table, 3000);
    // Opening the chat sends this line. Waiting for it keeps it in front of the index taken next,
    // so that it doesn't count as sent by the command.
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^WATCH \\+List$"))));

    const int before = server->lines().size();
    probe->type(QStringLiteral("/list"));
    QCOMPARE(sentSince(before), QStringList{QStringLiteral("LIST")});
    // The numerics 321, 322 and 323 are the start, an entry and the end of a channel list. One
    // entry is sent, so the tree must hold one item.
    server->sendLine(QStringLiteral(":srv 321 me Channel :Users Name"));
    server->sendLine(QStringLiteral(":srv 322 me #room 5 :a topic"));
    server->sendLine(QStringLiteral(":srv 323 me :End of /LIST"));
    // The pointer is tested first because the condition is polled, and an early round may come
    // before the list exists.
    QTRY_VERIFY_WITH_TIMEOUT(probe->channelList() && probe->channelList()->topLevelItemCount() == 1, 3000);

    // Both tabs read "List": the chat opened first, then the list tab. Only their widgets tell
    // them apart.
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "List", "List"}));
    QVERIFY(probe->tab(QStringLiteral("List")).widget != probe->chatTab(QStringLiteral("List")).widget);
    QCOMPARE(probe->tabWidget()->currentWidget(), probe->tab(QStringLiteral("List")).widget);
    QCOMPARE(probe->bottomStack()->currentWidget(), probe->channelSearch());
}

void TestMainWindowTabs::renameOntoExistingTabMerges_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("aliceDraft");
    QTest::addColumn<QString>("draftAfter");
    // The first column is the tab in front when the rename arrives: neither partner's, the one
    // that goes, or the one that stays. The last row gives both chats a draft, so that the two
    // have to be joined.
    QTest::newRow("server current") << "Server" << "" << "to bob";
    QTest::newRow("renamed current") << "bob" << "" << "to bob";
    QTest::newRow("kept current") << "alice" << "" << "to bob";
    QTest::newRow("both drafts") << "Server" << "to alice" << "to alice to bob";
}

// bob takes the name of a partner whose tab is still open: bob's rows and
// unsent text join that tab, and bob's tab goes.
void TestMainWindowTabs::renameOntoExistingTabMerges()
{
    QFETCH(QString, current);
    QFETCH(QString, aliceDraft);
    QFETCH(QString, draftAfter);
    connectToServer();
    server->sendLine(QStringLiteral(":alice!u@h PRIVMSG me :old hello"));
    server->sendLine(QStringLiteral(":bob!u@h PRIVMSG me :hi"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("bob")), 3000);
    probe->makeCurrent(QStringLiteral("alice"));
    probe->inputLine()->setText(aliceDraft);
    probe->makeCurrent(QStringLiteral("bob"));
    probe->inputLine()->setText(QStringLiteral("to bob"));
    // If this switches away from "bob", his draft is put away; with "bob" current it is still in
    // the input line when the rename comes. The merge has to find it in both places.
    probe->makeCurrent(current);
    const QWidget* kept = probe->tab(QStringLiteral("alice")).widget;

    server->sendLine(QStringLiteral(":bob!u@h NICK :alice"));
    QTRY_VERIFY_WITH_TIMEOUT(!probe->hasTab(QStringLiteral("bob")), 3000);

    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "alice"}));
    // The titles on the bar and the names of the window's records are compared separately, since a
    // merge could remove the tab and leave its record behind.
    QCOMPARE(probe->tabNames(), (QStringList{"Server", "alice"}));
    QCOMPARE(probe->tab(QStringLiteral("alice")).widget, kept);
    // Rows that were already there keep the old sender name "bob". Only the row about the rename
    // tells of the new one, and it comes after both chats' rows.
    QCOMPARE(probe->rows(QStringLiteral("alice")),
             (QStringList{"alice|old hello", "bob|hi", "bob|is now known as alice"}));
    QCOMPARE(probe->tab(QStringLiteral("alice")).table->rowCount(), 3);
    QCOMPARE(probe->chat(QStringLiteral("alice")).formatAt(2, 1).fontWeight(), 700); // formats came along
    // "Server" stays in front if it was there. With either partner's tab in front the user ends up
    // in "alice", as that tab is what remains of both.
    QCOMPARE(probe->currentTab(), current == QLatin1String("Server") ? current : QStringLiteral("alice"));
    probe->makeCurrent(QStringLiteral("alice"));
    // alice's own draft comes first, then a space and bob's. An empty draft adds no space: "" and
    // "to bob" give "to bob".
    QCOMPARE(probe->inputLine()->text(), draftAfter);

    // Later rows and the close find the one record.
    server->sendLine(QStringLiteral(":alice!u@h PRIVMSG me :still me"));
    QTRY_COMPARE_WITH_TIMEOUT(probe->rows(QStringLiteral("alice")).last(), QStringLiteral("alice|still me"), 3000);
    probe->closeTab(probe->tabIndex(QStringLiteral("alice")));
    QCOMPARE(probe->tabTexts(), QStringList{QStringLiteral("Server")});
    QCOMPARE(probe->tabNames(), QStringList{QStringLiteral("Server")});
}

void TestMainWindowTabs::renameMovesUnsentText_data()
{
    QTest::addColumn<bool>("renamedCurrent");
    QTest::newRow("in the background") << false;
    QTest::newRow("current") << true;
}

void TestMainWindowTabs::renameMovesUnsentText()
{
    QFETCH(bool, renamedCurrent);
    connectToServer();
    server->sendLine(QStringLiteral(":bob!u@h PRIVMSG me :hi"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("bob")), 3000);
    probe->makeCurrent(QStringLiteral("bob"));
    probe->inputLine()->setText(QStringLiteral("half a thought"));
    if (!renamedCurrent)
        probe->makeCurrent(QStringLiteral("Server"));

    server->sendLine(QStringLiteral(":bob!u@h NICK :robert"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("robert")), 3000);
    QCOMPARE(probe->currentTab(), renamedCurrent ? QStringLiteral("robert") : QStringLiteral("Server"));

    // A trip to "Server" and back makes the draft go through storing and loading under the new
    // name, even in the row where the renamed tab was in front and its text never left the input
    // line.
    probe->makeCurrent(QStringLiteral("Server"));
    probe->makeCurrent(QStringLiteral("robert"));
    QCOMPARE(probe->currentTab(), QStringLiteral("robert"));
    QCOMPARE(probe->inputLine()->text(), QStringLiteral("half a thought"));
}

void TestMainWindowTabs::ampersandIsNoMnemonic()
{
    probe->append(QStringLiteral("#a&b"), QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("Server"));
    // Without an active window the key would reach no shortcut at all, and the test would pass
    // whether or not "&b" had become one.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_B, Qt::AltModifier);
    QCOMPARE(probe->currentTab(), QStringLiteral("Server"));
    // Qt draws a literal "&" in a tab title only if it is doubled. The tool tip has to show the
    // name itself, with a single one.
    QCOMPARE(probe->tabWidget()->tabToolTip(probe->tabIndex(QStringLiteral("#a&b"))), QStringLiteral("#a&b"));
}

namespace {

// When VELKORO_SCREENSHOT names a picture file, a picture of what a test
// measured goes beside it, for a person to look at.
void savePicture(const QImage& image, const QString& name)
{
    const QString file = qEnvironmentVariable("VELKORO_SCREENSHOT");
    if (file.isEmpty())
        return;
    QString base = file;
    // Takes off the suffix and its dot: "shot.png" loses 4 characters, and with the name
    // "ampersand-plain" the picture becomes "shot-tabs-ampersand-plain.png".
    base.chop(QFileInfo(file).suffix().size() + 1);
    QVERIFY(image.save(base + QStringLiteral("-tabs-") + name + QStringLiteral(".png")));
}

// Width of the columns of area that hold a pixel far from background.
int inkWidth(const QImage& image, const QRect& area, const QColor& background)
{
    // -1 stands for no column found yet, which is also how an empty area comes to give 0 at the
    // end.
    int left = -1;
    int right = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            const int distance = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                + qAbs(c.blue() - background.blue());
            // The distance adds up the differences in red, green and blue, and the limit passes
            // over the faint edges of smoothed letters. On a ground of 240 in each channel, a
            // pixel of 200 gives 120 and doesn't count, while one of 199 gives 123 and does.
            if (distance > 120) {
                if (left < 0)
                    left = x;
                right = x;
                // One such pixel is enough for a column, so the rest of it can be skipped.
                break;
            }
        }
    }
    // Both ends belong to the text: from column 10 to 14 makes 5. Gaps between letters are
    // included, as only the outermost columns matter.
    return left < 0 ? 0 : right - left + 1;
}

} // namespace

void TestMainWindowTabs::ampersandPaintedAsWritten_data()
{
    QTest::addColumn<bool>("highlighted");
    QTest::newRow("plain") << false;
    QTest::newRow("highlighted") << true;
}

// The tab shows "#a&b" whole, blinking or not: its text is as wide as that
// string in the tab's font, not as "#ab" or "#a&&b".
void TestMainWindowTabs::ampersandPaintedAsWritten()
{
    QFETCH(bool, highlighted);
    const QString name = QStringLiteral("#a&b");
    probe->append(name, QStringLiteral("x"), QStringLiteral("x"));
    probe->makeCurrent(QStringLiteral("Server"));
    HighlightTabBar* bar = probe->tabBar();
    const int index = probe->tabIndex(name);
    QFont font = bar->font();
    font.setPixelSize(12); // the tab rule's size
    if (highlighted) {
        bar->highlightTab(index);
        font.setBold(true);
    }
    // Gives the bar a turn of the event loop to lay itself out before the picture is taken.
    QTest::qWait(0);
    const QImage image = bar->grab().toImage();
    savePicture(image, QStringLiteral("ampersand-%1").arg(highlighted ? "highlighted" : "plain"));

    const QRect tab = bar->tabRect(index);
    // The close button stands at the left of the title. QRect::right() is the last column inside
    // the rectangle, so the text area begins one further on.
    const int textLeft = bar->closeButton(index)->geometry().right() + 1;
    // A few pixels are left out at the top, bottom and right, so that the tab's border isn't
    // measured as ink.
    const QRect text(textLeft, tab.top() + 4, tab.right() - textLeft - 2, tab.height() - 8);
    // The ground of a highlighted tab is read from a corner of the text area, where no letter
    // stands.
    const QColor background = highlighted ? image.pixelColor(text.topLeft()) : QColor(QStringLiteral("#F0F0F0"));
    const int shown = inkWidth(image, text, background);
    // tightBoundingRect gives the extent of the drawn letters, which is what inkWidth measures.
    // The advance width would include the space around them.
    const QFontMetrics metrics(font);
    QVERIFY2(qAbs(shown - metrics.tightBoundingRect(name).width()) <= 2,
             qPrintable(QStringLiteral("ink %1 px, \"#a&b\" %2 px, \"#ab\" %3 px")
                            .arg(shown)
                            .arg(metrics.tightBoundingRect(name).width())
                            .arg(metrics.tightBoundingRect(QStringLiteral("#ab")).width())));
}

void TestMainWindowTabs::tabsHoldTheirTitles_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("current");
    QTest::newRow("light, short name current") << "light" << "#velkoro";
    QTest::newRow("light, long name current") << "light" << "#averyverylongchannelname";
    QTest::newRow("dark") << "dark" << "#newchan";
}

// Every tab is wide enough for its close button and its whole title: in
// the tab font, bold on the current tab, and bold for a tab that blinks.
void TestMainWindowTabs::tabsHoldTheirTitles()
{
    QFETCH(QString, theme);
    QFETCH(QString, current);
    // The theme is applied before the tabs are opened, and the widths are measured with it in
    // force.
    probe->applyTheme(theme);
    const QStringList names{"#averyverylongchannelname", "#newchan", "#velkoro", "#a&b", "bob"};
    for (const QString& name : names)
        probe->append(name, QStringLiteral("x"), name);
    probe->makeCurrent(current);
    HighlightTabBar* bar = probe->tabBar();
    // The longest title gets the highlight, in one row while it is also the current tab, so the
    // widest bold text is what the tab has to hold.
    bar->highlightTab(probe->tabIndex(QStringLiteral("#averyverylongchannelname")));
    QTest::qWait(0);

    for (const QString& name : QStringList{QStringLiteral("Server")} + names) {
        const int index = probe->tabIndex(name);
        QFont font = bar->font();
        font.setPixelSize(12); // the tab rule's size
        font.setBold(name == current || bar->isHighlighted(index));
        // The advance width is used here, as the title needs its side spacing as well. "Server"
        // has no close button, so for it the title alone counts.
        const int needed = QFontMetrics(font).horizontalAdvance(name)
            + (bar->closeButton(index) ? bar->closeButton(index)->width() : 0);
        QVERIFY2(bar->tabRect(index).width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 px wide, needs %3")
                                .arg(name).arg(bar->tabRect(index).width()).arg(needed)));
    }

    // The blinking title is drawn whole, not cut at the tab's edges.
    const QString blinking = QStringLiteral("#averyverylongchannelname");
    const QImage image = bar->grab().toImage();
    // The row's name goes into the file name without commas and spaces: "light, long name current"
    // becomes "light-long-name-current".
    savePicture(image, QStringLiteral("widths-%1").arg(QString::fromLatin1(QTest::currentDataTag()))
                           .replace(QLatin1String(", "), QLatin1String("-"))
                           .replace(QLatin1Char(' '), QLatin1Char('-')));
    const int index = probe->tabIndex(blinking);
    const QRect tab = bar->tabRect(index);
    const int textLeft = bar->closeButton(index)->geometry().right() + 1;
    const QRect text(textLeft, tab.top() + 4, tab.right() - textLeft - 2, tab.height() - 8);
    QFont bold = bar->font();
    bold.setBold(true);
    // Theme and highlight both change the ground, so it is taken from the picture itself. A title
    // cut off at an edge would show less ink than the whole name needs.
    const int shown = inkWidth(image, text, image.pixelColor(text.topLeft()));
    const int whole = QFontMetrics(bold).tightBoundingRect(blinking).width();
    QVERIFY2(qAbs(shown - whole) <= 2, qPrintable(QStringLiteral("ink %1 px of %2").arg(shown).arg(whole)));
}

void TestMainWindowTabs::backgroundTitlesReadable_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

// A tab in the background shows its title in a colour that stands out from
// the tab's own ground.
void TestMainWindowTabs::backgroundTitlesReadable()
{
    QFETCH(QString, theme);
    probe->applyTheme(theme);
    probe->append(QStringLiteral("#velkoro"), QStringLiteral("x"), QStringLiteral("bob"));
    probe->makeCurrent(QStringLiteral("Server"));
    QTest::qWait(0);

    HighlightTabBar* bar = probe->tabBar();
    const QImage image = bar->grab().toImage();
    savePicture(image, QStringLiteral("background-title-") + theme);
    const int index = probe->tabIndex(QStringLiteral("#velkoro"));
    const QRect tab = bar->tabRect(index);
    const int textLeft = bar->closeButton(index)->geometry().right() + 1;
    const QRect text(textLeft, tab.top() + 4, tab.right() - textLeft - 2, tab.height() - 8);
    // Both sides are turned into one grey value from 0 to 255, so the same limit serves the light
    // and the dark theme, whichever of title and ground is the brighter.
    const int ground = qGray(image.pixel(text.topLeft()));
    int contrast = 0;
    // The strongest difference is kept, since the core of a letter shows its true colour while
    // smoothed edges lie in between. With a ground of 240, a title of 100 gives 140 and passes;
    // one of 160 gives 80 and fails.
    for (int x = text.left(); x <= text.right(); ++x)
        for (int y = text.top(); y <= text.bottom(); ++y)
            contrast = qMax(contrast, qAbs(qGray(image.pixel(x, y)) - ground));
    QVERIFY2(contrast >= 100, qPrintable(QStringLiteral("title at most %1 grey levels from its ground")
                                             .arg(contrast)));
}

void TestMainWindowTabs::longTitleElided_data()
{
    QTest::addColumn<bool>("current");
    QTest::newRow("in the background") << false;
    QTest::newRow("current") << true;
}

// A tab joined for a very long channel name is no wider than about 25
// characters of its title: it fits the bar, so its start and its close
// button can be scrolled to. The title ends in an ellipsis, the whole name
// is the tool tip, and short titles keep their whole width.
void TestMainWindowTabs::longTitleElided()
{
    QFETCH(bool, current);
    connectToServer();
    // A set size makes the comparison between tab and bar independent of how large the window
    // opens.
    window->resize(900, 500);
    QString name = QStringLiteral("#");
    // Each piece has 21 characters. Seven of them with the "#" make 148, so an eighth is added,
    // giving 169, and the cut below brings the name to 152.
    while (name.size() < 152)
        name += QStringLiteral("averylongchannelname-");
    name.truncate(152);
    // The joins come from "me", the window's own nick, so the tabs open as they do for a user who
    // joins. The short channel is there to show that its width is left alone.
    server->sendLine(QStringLiteral(":me!u@h JOIN #velkoro"));
    server->sendLine(QStringLiteral(":me!u@h JOIN ") + name);
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(name), 5000);
    probe->makeCurrent(current ? name : QStringLiteral("#velkoro"));
    QTest::qWait(50);
    HighlightTabBar* bar = probe->tabBar();
    QVERIFY(saveForLooking(window.get(), QStringLiteral("long-tab-")
                                             + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));

    const int index = probe->tabIndex(name);
    QCOMPARE(probe->tabWidget()->tabToolTip(index), name);
    QFont bold = bar->font();
    bold.setPixelSize(12); // the tab rule's size
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // What is left of the tab besides the button is the room for the title, with its padding.
    const int title = bar->tabRect(index).width() - bar->closeButton(index)->width();
    // The letter "n" stands for a character of middling width. The check allows 40 pixels on top
    // for the padding around the title.
    const int about25 = metrics.horizontalAdvance(QString(25, QLatin1Char('n')));
    QVERIFY2(title <= about25 + 40 && bar->tabRect(index).width() < bar->width(),
             qPrintable(QStringLiteral("%1 px wide in a bar of %2").arg(bar->tabRect(index).width()).arg(bar->width())));
    // The close button sits inside the tab.
    QVERIFY(bar->tabRect(index).contains(bar->closeButton(index)->geometry()));

    const int shortIndex = probe->tabIndex(QStringLiteral("#velkoro"));
    // Measured in bold in both rows. Bold is normally the wider face, so the short tab has room
    // for its title in either state.
    QVERIFY(bar->tabRect(shortIndex).width()
            >= metrics.horizontalAdvance(QStringLiteral("#velkoro")) + bar->closeButton(shortIndex)->width());
}

void TestMainWindowTabs::serverTabHasNoCloseButton_data()
{
    QTest::addColumn<bool>("serverCurrent");
    QTest::newRow("server current") << true;
    QTest::newRow("server in the background") << false;
}

// "Server" never closes: it shows no "×", and its title takes no room left
// for one. Every other tab has its button.
void TestMainWindowTabs::serverTabHasNoCloseButton()
{
    QFETCH(bool, serverCurrent);
    probe->append(QStringLiteral("#velkoro"), QStringLiteral("x"), QStringLiteral("bob"));
    probe->append(QStringLiteral("alice"), QStringLiteral("x"), QStringLiteral("alice"));
    probe->makeCurrent(serverCurrent ? QStringLiteral("Server") : QStringLiteral("#velkoro"));
    QTest::qWait(50);
    HighlightTabBar* bar = probe->tabBar();
    const QImage image = bar->grab().toImage();
    QVERIFY(saveForLooking(bar, QStringLiteral("server-tab-")
                                    + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));

    // This local is an index and hides the fake server of the same name for the rest of the
    // function.
    const int server = probe->tabIndex(QStringLiteral("Server"));
    const QRect tab = bar->tabRect(server);
    QCOMPARE(bar->closeButton(server), nullptr);
    // Looks for anything visible lying over the tab, so that a button the bar itself doesn't
    // report would be noticed too. Tool buttons are let through because QTabBar uses them as its
    // scroll arrows.
    for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(!child->isVisible() || !tab.intersects(child->geometry()) || qobject_cast<QToolButton*>(child),
                 qPrintable(child->metaObject()->className()));
    for (const QString& name : {QStringLiteral("#velkoro"), QStringLiteral("alice")})
        QVERIFY(probe->closeButton(name));

    // The title stands in the middle of its tab: as much room on its left as
    // on its right.
    const QRect inner = tab.adjusted(3, 4, -3, -4);
    const QColor ground = image.pixelColor(inner.topLeft());
    // The same measure as in inkWidth, but here the two edges themselves are needed, not the
    // distance between them.
    int left = -1;
    int right = -1;
    for (int x = inner.left(); x <= inner.right(); ++x)
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue()) > 120) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    // Without any ink both edges would still be -1, and the sums below would compare numbers that
    // mean nothing.
    QVERIFY(left >= 0);
    // In a tab from 0 to 79 with a title from 20 to 58, the room is 20 on the left and 21 on the
    // right, a difference of 1. Room kept for a button on one side would push the difference past
    // 6.
    QVERIFY2(qAbs((left - tab.left()) - (tab.right() - right)) <= 6,
             qPrintable(QStringLiteral("title from %1 to %2 in a tab from %3 to %4")
                            .arg(left).arg(right).arg(tab.left()).arg(tab.right())));
}

// Supplies main with an application object and runs the slots. The class is declared in a source
// file and not in a header, so the moc output has to be included after it.
QTEST_MAIN(TestMainWindowTabs)
#include "tst_mainwindow_tabs.moc"
