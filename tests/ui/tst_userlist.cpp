// The user list beside the chat: its one-fifth width, its entries, the
// double click and the context menu with its IRC lines; and the emoji button.

#include "EmojiPicker.h"
#include "ChatLayout.h"
#include "ChatView.h"
#include "Gestures.h"
#include "Looks.h"
#include "ModalAnswerer.h"
#include "PanelHarness.h"

#include <QScreen>
#include <QMenu>
#include <QtTest>

namespace {

// Passed to linesSentUntilNow(), whose result each test compares whole with the lines it expects,
// so an extra or repeated command fails too.
const QStringList MemberCommands{"KICK", "MODE", "WHOIS", "WATCH"};
// One character outside the basic plane: four bytes in UTF-8, but two UTF-16 units in a QString.
// The cursor checks further down count it as 2 for that reason.
const QString Grinning = QString::fromUtf8("\xF0\x9F\x98\x80");

// Clicks the picker's button for emoji; false when it has none.
bool clickEmoji(EmojiPicker* picker, const QString& emoji)
{
    // The text has to match the button's exactly. The function returns right after the click, so
    // the loop never goes on to other buttons of a picker that is closing.
    for (QPushButton* button : picker->findChildren<QPushButton*>()) {
        if (button->text() == emoji) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so every row gets its own client, joined
// to #room with four members. The tests feed IRC lines in through h->server, act on the window and
// read it through h->probe(), and check what the client sent with linesSentUntilNow().
class TestUserList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stripModePrefix_data();
    void stripModePrefix();
    void oneFifthAfterResizeAndTabChange_data();
    void oneFifthAfterResizeAndTabChange();
    void chatKeepsThirtyCharactersAtEverySize_data();
    void chatKeepsThirtyCharactersAtEverySize();
    void addAndRemoveEntries();
    void burstInABigChannel();
    void namesOrderFoldsCase_data();
    void namesOrderFoldsCase();
    void doubleClick_data();
    void doubleClick();
    void secondDoubleClickOnlySwitches();
    void contextMenu_data();
    void contextMenu();
    void menuOutlivesItsEntry_data();
    void menuOutlivesItsEntry();
    void emojiPickerBesideButton_data();
    void emojiPickerBesideButton();
    void pickedEmojiReplacesSelection();
    void emojiButtonLeavesTheSelection();

private:
    // Null when no entry has this text. The item dies with its entry, so look it up again after
    // anything that may change the list.
    QListWidgetItem* entry(const QString& text) const;

    std::unique_ptr<PanelHarness> h;
};

void TestUserList::init()
{
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->start("me"));
    // One operator, one half-operator, one voiced member and one without a mark. Other tests rely
    // on these texts, on their order and on the count of 4.
    QVERIFY(h->joinWithNames("#room", "@me %alice +Bob carol"));
    QCOMPARE(h->probe().currentTab(), QStringLiteral("#room"));
    QTRY_COMPARE(h->probe().userList()->count(), 4);
    // Drops the lines sent while connecting and joining, so that a test sees just what it caused
    // itself.
    h->server.clearLines();
}

void TestUserList::cleanup()
{
    h.reset();
}

QListWidgetItem* TestUserList::entry(const QString& text) const
{
    // The whole entry has to match, mark and case included: "Bob" does not find "+Bob", and
    // "%Alice" does not find "%alice".
    const auto found = h->probe().userList()->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? nullptr : found.first();
}

void TestUserList::stripModePrefix_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("nick");

    QTest::newRow("only one mark goes") << "@+Alice" << "+Alice";
    // Nothing is left once the mark is gone: the result is an empty nick, not the mark itself.
    QTest::newRow("a lone mark") << "+" << "";
    QTest::newRow("no mark") << "Alice" << "Alice";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("owner") << "~zed" << "zed";
    QTest::newRow("admin") << "&amy" << "amy";
    QTest::newRow("half-operator") << "%dan" << "dan";
    QTest::newRow("other sign stays") << "!odd" << "!odd";
}

void TestUserList::stripModePrefix()
{
    QFETCH(QString, entry);
    QFETCH(QString, nick);
    QCOMPARE(h->probe().stripModePrefix(entry), nick);
}

void TestUserList::oneFifthAfterResizeAndTabChange_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("700") << 700;
    // Not a multiple of five: the check divides in whole pixels, so a splitter 1003 wide would
    // want a list of 200.
    QTest::newRow("1003") << 1003;
    QTest::newRow("1280") << 1280;
}

void TestUserList::oneFifthAfterResizeAndTabChange()
{
    QFETCH(int, windowWidth);

    QSplitter* splitter = h->probe().splitter();
    QListWidget* list = h->probe().userList();
    // One fifth of the splitter, give or take the handle that Qt takes out
    // of the sizes it is given.
    auto expectOneFifth = [&] {
        // Read once, when the check starts: the splitter has to have its new width by then, while
        // the list gets up to two seconds to follow.
        const int total = splitter->width();
        // With a splitter of 1000 and a handle of 5, any list width from 195 to 205 passes. A
        // hidden list does not pass, whatever its width.
        return QTest::qWaitFor([&] {
            return list->isVisible() && qAbs(list->width() - total / 5) <= splitter->handleWidth();
        }, 2000);
    };

    h->window()->resize(windowWidth, 600);
    QVERIFY2(expectOneFifth(), qPrintable(QString::number(list->width())));

    // A width dragged by hand (one the chat leaves room for) lasts until
    // the next resize.
    splitter->setSizes({splitter->width() - 150, 150});
    QCOMPARE(list->width(), 150);
    // Only the height differs from the first resize, and that has to be enough to bring the ratio
    // back. At 1280 the list must grow from 150 to about 256.
    h->window()->resize(windowWidth, 620);
    QVERIFY2(expectOneFifth(), qPrintable(QString("%1 of %2").arg(list->width()).arg(splitter->width())));

    h->server.sendLine(":carol!u@h PRIVMSG me :hi");
    QTRY_VERIFY(h->probe().hasTab("carol"));
    h->probe().makeCurrent("carol");
    // A private chat has no members to show, so the list, last in the splitter, gives up all its
    // width.
    QTRY_COMPARE(splitter->sizes().last(), 0);
    QVERIFY(!list->isVisible());

    // Back in the channel the list has to grow from nothing to its fifth again, with its four
    // entries in place.
    h->probe().makeCurrent("#room");
    QVERIFY2(expectOneFifth(), qPrintable(QString("%1 of %2").arg(list->width()).arg(splitter->width())));
    QCOMPARE(list->count(), 4);
}

void TestUserList::chatKeepsThirtyCharactersAtEverySize_data()
{
    // The size asked for, not the one reached: the window may stop at its minimum size, and the
    // checks below hold for whatever size it ends up with.
    QTest::addColumn<QSize>("asked");
    QTest::newRow("200 x 150") << QSize(200, 150);
    QTest::newRow("400 x 300") << QSize(400, 300);
    QTest::newRow("560 x 400") << QSize(560, 400);
    QTest::newRow("640 x 480") << QSize(640, 480);
    QTest::newRow("800 x 600") << QSize(800, 600);
}

// However small the window is made, a row shows a message of 30 characters
// on one line, a few rows show, and the user list is there beside them:
// the list gives way first.
void TestUserList::chatKeepsThirtyCharactersAtEverySize()
{
    QFETCH(QSize, asked);
    const QString thirty = QStringLiteral("The quick brown fox jumps over");
    QCOMPARE(thirty.size(), 30);
    h->server.sendLine(":alice!u@h PRIVMSG #room :" + thirty);
    QTRY_COMPARE(h->probe().rows("#room").last(), "alice|" + thirty);

    h->window()->resize(asked);
    QTest::qWait(100); // the splitter's ratio comes a loop turn later
    // The tag loses its spaces, so "200 x 150" is saved as window-200x150. The picture is taken
    // before the layout checks, so there is one to look at when they fail.
    QVERIFY(saveForLooking(h->window(), QStringLiteral("window-") + QString::fromUtf8(QTest::currentDataTag())
                                                                  .remove(QLatin1Char(' '))));
    auto* view = qobject_cast<ChatView*>(h->probe().tab("#room").chatView);
    QVERIFY(view);
    QListWidget* list = h->probe().userList();
    QVERIFY(view->isVisible());
    QVERIFY(list->isVisible());
    // The list may shrink to make room for the chat, but not below its own minimum.
    QVERIFY2(list->width() >= list->minimumWidth(), qPrintable(QString::number(list->width())));
    QVERIFY2(view->viewport()->height() >= 4 * view->fontMetrics().lineSpacing(),
             qPrintable(QString::number(view->viewport()->height())));

    // The message sent above is the newest row, hence the last block.
    const QTextBlock row = view->document()->lastBlock();
    view->chatLayout()->blockBoundingRect(row); // lays the row out at the view's width
    QVERIFY(row.text().endsWith(thirty));
    // Counts the lines of the layout made just above; without that call the row might not be laid
    // out yet, or be laid out for an older width.
    QCOMPARE(row.layout()->lineCount(), 1);

    // The window does not change its size as tabs change.
    const QSize minimum = h->window()->minimumSize();
    h->probe().makeCurrent("Server");
    QCOMPARE(h->window()->minimumSize(), minimum);
}

void TestUserList::addAndRemoveEntries()
{
    // Gives the window a second channel, so that changes to a tab in the background can be told
    // from changes to the one on show.
    h->server.sendLine(":alice!u@h JOIN #other");
    QTRY_VERIFY(h->probe().hasTab("#other"));
    h->probe().makeCurrent("#room");
    const QStringList before{"@me", "%alice", "+Bob", "carol"};
    // Reads the texts from the widget itself, in row order, so a wrong place fails as well as a
    // wrong entry.
    auto shown = [this] {
        QStringList texts;
        for (int i = 0; i < h->probe().userList()->count(); ++i)
            texts << h->probe().userList()->item(i)->text();
        return texts;
    };
    QCOMPARE(shown(), before);

    // None of these three calls may touch the list on show: the first names an entry that differs
    // in case, the other two a channel that is not current.
    h->probe().removeUserFromList("#room", "%Alice"); // case matters
    h->probe().removeUserFromList("#other", "carol"); // not the current tab
    h->probe().addUserToList("#other", "dave");
    QCOMPARE(shown(), before);

    // For a moment carol is listed twice. Removing her once must leave one entry, not none.
    h->probe().addUserToList("#room", "carol");
    h->probe().removeUserFromList("#room", "carol"); // the first of two goes
    QCOMPARE(shown(), (QStringList{"@me", "%alice", "+Bob", "carol"}));
}

// Thousands of joins, parts and quits in one burst, as after a netsplit:
// the list ends as the same changes one by one leave it (joins at the end,
// each leaver's first entry gone), and the members in case-insensitive
// order, whichever way the window takes the changes in.
void TestUserList::burstInABigChannel()
{
    QStringList names{"@me"};
    // 10007 is prime and i stays below it, so all 3000 names differ, yet they arrive out of order:
    // m7919 for i = 1, then m5831. Every seventh is voiced, starting with +m0.
    for (int i = 0; i < 3000; ++i)
        names << QStringLiteral("%1m%2").arg(i % 7 == 0 ? QStringLiteral("+") : QString()).arg(i * 7919 % 10007);
    // The 3001 names go out in 61 lines. Fifty names take at most 400 characters with their
    // spaces, which keeps a line within the 512 bytes of IRC.
    for (qsizetype at = 0; at < names.size(); at += 50)
        h->server.sendLine(QStringLiteral(":srv 353 me = #room :") + names.mid(at, 50).join(u' '));
    h->server.sendLine(QStringLiteral(":srv 366 me #room :End of /NAMES list."));
    QTRY_COMPARE(h->probe().userList()->count(), names.size());
    // The model starts from the order the list really shows after the NAMES reply. The loop below
    // then applies each change to it by the plain rules.
    QStringList shown = h->probe().visibleUsers();

    QByteArray burst;
    QStringList joined;
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0) {
            // The nicks differ from one another, as 1000003 is prime and i is smaller; i = 2 gives
            // J209458. They start with J, so they cannot clash with the names above.
            const QString nick = QStringLiteral("J%1").arg(i * 104729 % 1000003);
            burst += ":" + nick.toUtf8() + "!u@h JOIN #room\r\n";
            shown.append(nick);
            joined.append(nick);
        } else {
            // The 1 + skips @me, so we never leave the channel ourselves. 31 and 3000 share no
            // factor, so no member is picked twice: i = 1 takes index 32, i = 99 takes index 70.
            const QString entry = names.at(1 + (i * 31) % (names.size() - 1));
            // The line's prefix carries the bare nick, while the model is searched for the entry
            // with its mark.
            const QString nick = entry.startsWith(u'+') ? entry.mid(1) : entry;
            // Odd i take turns: 1, 5, 9 part from the channel, 3, 7, 11 quit, which names no
            // channel. That makes 500 of each beside 1000 joins.
            burst += ":" + nick.toUtf8() + (i % 4 == 1 ? "!u@h PART #room :bye\r\n" : "!u@h QUIT :gone\r\n");
            const qsizetype at = shown.indexOf(entry);
            if (at >= 0)
                shown.removeAt(at);
        }
    }
    // The PING travels behind the burst, so its PONG shows that the client has read that far. The
    // list may still lag behind, hence the retrying comparison after it.
    h->server.sendRaw(burst + "PING :burst\r\n");
    QVERIFY(h->sent("PONG :burst", 20000));
    QTRY_COMPARE(h->probe().visibleUsers(), shown);

    // The list keeps joiners at its end, but the member names are expected sorted, so the two
    // orders differ from here on.
    QStringList members = shown;
    std::stable_sort(members.begin(), members.end(), [](const QString& a, const QString& b) {
        // Whole entries are compared, mark included: '+' comes before '@', so the voiced members
        // stand ahead of @me here.
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(h->probe().members("#room"), members);
}

void TestUserList::namesOrderFoldsCase_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("expected");

    // Case is folded but accents are not: a-umlaut and e-acute sort after z. Zoë and zoë count as
    // equal and stay in the order they were sent.
    QTest::newRow("accented letters")
        << QString::fromUtf8("\u00C9mile \u00E4rger Zo\u00EB @\u00D6laf \u00E9mile \u00C4rger zo\u00EB adam")
        << QString::fromUtf8("@\u00D6laf adam Zo\u00EB zo\u00EB \u00E4rger \u00C4rger \u00C9mile \u00E9mile")
               .split(QLatin1Char(' '));
    // Deseret capital and small long i: a letter outside the basic plane.
    QTest::newRow("letters beyond the basic plane")
        << QString::fromUtf8("\U00010400b \U00010428a +x")
        << QString::fromUtf8("+x \U00010428a \U00010400b").split(QLatin1Char(' '));
    // The last two names differ only at their twelfth character, so comparing just the start would
    // leave them as sent. The ~ entries lead by rank, although '~' comes after the letters in
    // ASCII.
    QTest::newRow("shared starts longer than seven letters")
        << "User1234567b user1234567a USER12345 user1234 ~Zed ~abc"
        << QStringList{"~abc", "~Zed", "user1234", "USER12345", "user1234567a", "User1234567b"};
    // '[' and '_' lie between the capital and the small letters in ASCII. They come before "a"
    // only because case is folded to small letters; folded to capitals, they would come last.
    QTest::newRow("a nick that begins another comes first")
        << "ab a abc [x] _y" << QStringList{"[x]", "_y", "a", "ab", "abc"};
    // abé and abÉa are equal for three letters once folded, so the shorter goes first; both follow
    // abz, as é lies past z.
    QTest::newRow("letters past ASCII after a shared start")
        << QString::fromUtf8("abé abz abÉa aby")
        << QString::fromUtf8("aby abz abé abÉa").split(QLatin1Char(' '));
    // Only a stable sort passes: bob, Bob and BOB compare equal, and have to come out as they went
    // in.
    QTest::newRow("names alike but for case keep their order")
        << "bob Bob BOB +al +Al" << QStringList{"+al", "+Al", "bob", "Bob", "BOB"};
}

// Entries of equal rank go by their nicks compared as QString does ignoring
// case, in every script.
void TestUserList::namesOrderFoldsCase()
{
    QFETCH(QString, names);
    QFETCH(QStringList, expected);
    // The expected lists hold just the names sent here, so this reply has to replace the four
    // members from init() rather than add to them.
    h->sendNames(QStringLiteral("#room"), names);
    QTRY_COMPARE(h->probe().members(QStringLiteral("#room")), expected);
    QCOMPARE(h->probe().visibleUsers(), expected);
}

void TestUserList::doubleClick_data()
{
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<QString>("pendingNick");
    QTest::addColumn<bool>("connected");
    // The tab that the double click should open; empty means that nothing may happen.
    QTest::addColumn<QString>("opened");

    QTest::newRow("member opens a private chat") << "+Bob" << "" << true << "Bob";
    QTest::newRow("own entry") << "@me" << "" << true << "";
    QTest::newRow("own nick in other case") << "ME" << "" << true << "";
    // The pending nick is compared ignoring case: carol counts as ourselves while a change to
    // Carol is under way.
    QTest::newRow("nick we asked for") << "carol" << "Carol" << true << "";
    QTest::newRow("disconnected") << "%alice" << "" << false << "";
}

void TestUserList::doubleClick()
{
    QFETCH(QString, entryText);
    QFETCH(QString, pendingNick);
    QFETCH(bool, connected);
    QFETCH(QString, opened);

    h->probe().setPendingNewNick(pendingNick);
    if (!connected) {
        h->probe().connection()->disconnectFromServer();
        QTRY_VERIFY(!h->probe().connection()->isConnected());
        // The double click and the checks below are about the channel's list, so #room has to be
        // current whatever the disconnect did to the tabs.
        h->probe().makeCurrent("#room");
    }
    // "ME" is not among the members from init(), so it is added here, as is an entry that went
    // with the connection. This comes before the tabs are noted and the item is looked up.
    if (!entry(entryText))
        h->probe().addUserToList("#room", entryText);
    const QStringList tabsBefore = h->probe().tabNames();
    QListWidgetItem* item = entry(entryText);
    QVERIFY(item);
    doubleClickAt(h->probe().userList(), centreOf(h->probe().userList(), item));

    if (opened.isEmpty()) {
        QCOMPARE(h->probe().tabNames(), tabsBefore);
        QCOMPARE(h->probe().currentTab(), QStringLiteral("#room"));
        if (connected)
            QCOMPARE(h->linesSentUntilNow(MemberCommands), QStringList{});
        return;
    }
    QCOMPARE(h->probe().currentTab(), opened);
    QVERIFY(h->probe().tab(opened).chatView);
    // The tab is named by the nick without its mark but with its case, so +Bob opens "Bob".
    QCOMPARE(h->probe().tab(opened).peerNick, opened);
    QVERIFY(!h->probe().tab(opened).topicBar);
    QCOMPARE(h->probe().tabWidget()->tabToolTip(h->probe().tabIndex(opened)), opened);
    // The watched nicks are kept in lower case, while the line sent keeps the nick's own case. The
    // + in it is WATCH's sign for adding, not the voice mark.
    QVERIFY(h->probe().watchedNicks().contains(opened.toLower()));
    QCOMPARE(h->linesSentUntilNow(MemberCommands), QStringList{"WATCH +" + opened});
}

void TestUserList::secondDoubleClickOnlySwitches()
{
    doubleClickAt(h->probe().userList(), centreOf(h->probe().userList(), entry("%alice")));
    QCOMPARE(h->probe().currentTab(), QStringLiteral("alice"));
    QCOMPARE(h->linesSentUntilNow(MemberCommands), QStringList{"WATCH +alice"});

    h->probe().makeCurrent("#room");
    // The list has to be filled again before the next lookup, or entry() would return null.
    QTRY_COMPARE(h->probe().userList()->count(), 4);
    doubleClickAt(h->probe().userList(), centreOf(h->probe().userList(), entry("%alice")));
    QCOMPARE(h->probe().currentTab(), QStringLiteral("alice"));
    // Empty because the earlier call already took the first WATCH line: each call reports what
    // came since the last one.
    QCOMPARE(h->linesSentUntilNow(MemberCommands), QStringList{});
}

void TestUserList::contextMenu_data()
{
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("lines");

    // "-" stands for a separator. The lists are compared whole, so the order and the closing
    // separator count too.
    const QStringList memberMenu{"Open Private Chat", "Whois", "-", "Kick", "Ban", "Kick/Ban", "-"};
    const QStringList ownMenu{"Marked Away...", "Change Nick..."};

    // The lines must come in this order as well: the ban is set before the kick, so Bob cannot
    // slip back in between the two.
    QTest::newRow("kick/ban: ban first, mark dropped")
        << "+Bob" << "Kick/Ban" << memberMenu
        << QStringList{"MODE #room +b Bob!*@*", "KICK #room Bob :Banned"};
    QTest::newRow("kick") << "%alice" << "Kick" << memberMenu << QStringList{"KICK #room alice :Requested"};
    QTest::newRow("ban") << "carol" << "Ban" << memberMenu << QStringList{"MODE #room +b carol!*@*"};
    QTest::newRow("whois") << "%alice" << "Whois" << memberMenu << QStringList{"WHOIS alice"};
    QTest::newRow("open private chat") << "carol" << "Open Private Chat" << memberMenu
                                       << QStringList{"WATCH +carol"};
    // An empty choice closes the menu without picking anything, and no line may be sent.
    QTest::newRow("own entry, dismissed") << "@me" << "" << ownMenu << QStringList{};
}

void TestUserList::contextMenu()
{
    QFETCH(QString, entryText);
    QFETCH(QString, choice);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, lines);

    QListWidget* list = h->probe().userList();
    QListWidgetItem* item = entry(entryText);
    QVERIFY(item);

    QStringList shown;
    ModalAnswerer answer;
    // Set up before the click, because it runs while the menu is open and the checks follow as
    // soon as contextMenuAt() returns. It only records the texts; they are compared outside.
    answer.then<QMenu>([&](QMenu* menu) {
        shown = menuTexts(menu);
        // Our own entries would open a modal dialog: only look at them.
        chooseFromMenu(menu, shown == QStringList{"Marked Away...", "Change Nick..."} ? QString() : choice);
    });
    contextMenuAt(list, centreOf(list, item));
    // Shows that a menu really came up and was dealt with, which the empty list of lines for our
    // own entry could not tell.
    QVERIFY(answer.allAnswered());

    QCOMPARE(shown, entries);
    QCOMPARE(h->linesSentUntilNow(MemberCommands), lines);
    if (choice == "Whois")
        QCOMPARE(h->probe().whoisTargetTab(), QStringLiteral("#room"));
    if (choice == "Open Private Chat" && !lines.isEmpty())
        QCOMPARE(h->probe().currentTab(), QStringLiteral("carol"));
}

void TestUserList::menuOutlivesItsEntry_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("kick") << "Kick" << QStringList{"KICK #room carol :Requested"};
    QTest::newRow("open private chat") << "Open Private Chat" << QStringList{"WATCH +carol"};
}

// The member leaves while the menu is open: the entry's item is gone, and
// the chosen action still works on the nickname the menu was opened for.
void TestUserList::menuOutlivesItsEntry()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, lines);

    QListWidget* list = h->probe().userList();
    // Used only to aim the click. Once carol has left, this pointer is dead, so the handler looks
    // her up by text instead.
    QListWidgetItem* item = entry("carol");
    QVERIFY(item);
    bool left = false;
    ModalAnswerer answer;
    answer.then<QMenu>([&](QMenu* menu) {
        h->server.sendLine(":carol!u@h PART #room :bye");
        // Waits with the menu still open. The result is kept for later because a failing QVERIFY
        // in here would leave just the lambda, not the test.
        left = QTest::qWaitFor([&] { return !entry("carol"); }, 3000);
        chooseFromMenu(menu, choice);
    });
    contextMenuAt(list, centreOf(list, item));
    QVERIFY(answer.allAnswered());

    // If the entry had still been there when the action was chosen, the lines below would prove
    // nothing about its removal.
    QVERIFY(left);
    QCOMPARE(h->linesSentUntilNow(MemberCommands), lines);
}

void TestUserList::emojiPickerBesideButton_data()
{
    QTest::addColumn<int>("atRightEdge");
    QTest::addColumn<bool>("onTheRight");

    QTest::newRow("room on the right") << 0 << true;
    QTest::newRow("near the right edge") << 1 << false;
}

void TestUserList::emojiPickerBesideButton()
{
    QFETCH(int, atRightEdge);
    QFETCH(bool, onTheRight);

    // The button sits at the window's right end: 300 px from the screen's
    // left edge (the window reaching past that edge), or at its right edge.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    h->window()->resize(300, 400); // as small as it goes
    const int width = h->window()->frameGeometry().width();
    // With a screen from 0 to 799 and a window 560 wide, the first case gives x = 239 and the
    // second x = -260, which puts the window's right end at 300.
    const QPoint place(atRightEdge ? screen.right() - width : screen.left() + 300 - width, screen.top());
    h->window()->move(place);
    QPushButton* button = h->probe().emojiButton();
    QTRY_VERIFY(button->isVisible());
    // The picker is placed by where the button is on the screen, so the move has to be over before
    // the click.
    QTRY_COMPARE(h->window()->pos(), place);

    QTest::mouseClick(button, Qt::LeftButton);
    const QList<EmojiPicker*> pickers = h->window()->findChildren<EmojiPicker*>();
    QCOMPARE(pickers.size(), 1);
    EmojiPicker* picker = pickers.first();
    QTRY_VERIFY(picker->isVisible());

    // The button's top left corner in screen coordinates, the same ones the popup's position is
    // given in.
    const QPoint b = button->mapToGlobal(QPoint(0, 0));
    const QSize size = picker->sizeHint();
    const QPoint at = picker->pos();
    // A gap of 5 pixels either way: a button at x = 100 and 30 wide puts the picker at 135, or,
    // without room there, its right end at 95.
    if (onTheRight)
        QCOMPARE(at.x(), b.x() + button->width() + 5);
    else
        QCOMPARE(at.x() + size.width(), b.x() - 5);
    // Centred on the button's top edge, then kept on the screen.
    int y = b.y() - size.height() / 2;
    // For a button at y = 10 and a picker 300 high, y starts as -140 and becomes 5 on a screen
    // that begins at 0.
    if (y < screen.top())
        y = screen.top() + 5;
    // Applied second, so the bottom edge wins if both are crossed. With the bottom at 799 and a
    // height of 300, y = 600 becomes 494.
    if (y + size.height() > screen.bottom())
        y = screen.bottom() - size.height() - 5;
    QCOMPARE(at.y(), y);
}

void TestUserList::pickedEmojiReplacesSelection()
{
    QLineEdit* input = h->probe().inputLine();
    input->setText("hello world!");
    input->setSelection(6, 5); // "world"
    // Takes the focus from the line first, so that the last check shows the focus coming back and
    // not merely staying.
    h->probe().emojiButton()->setFocus();

    QTest::mouseClick(h->probe().emojiButton(), Qt::LeftButton);
    // A QPointer turns null when its object is deleted, which is how the test sees below that the
    // picker is gone and not just hidden.
    QPointer<EmojiPicker> picker = h->window()->findChild<EmojiPicker*>();
    QVERIFY(picker);
    QVERIFY(clickEmoji(picker, Grinning));

    QCOMPARE(input->text(), QStringLiteral("hello ") + Grinning + QLatin1Char('!'));
    // The emoji starts at 6, where the selection began, and takes two UTF-16 units, so the cursor
    // stands right behind it, before the "!".
    QCOMPARE(input->cursorPosition(), 6 + 2);
    QTRY_VERIFY(!picker);
    // The window's focus widget: offscreen, no window is active once the popup has gone.
    QCOMPARE(h->window()->focusWidget(), input);
}

// In an active window, where a click moves the keyboard focus and the line
// drops its selection when it loses the focus.
void TestUserList::emojiButtonLeavesTheSelection()
{
    h->window()->activateWindow();
    // Without an active window no real focus change happens on a click, and the test would not
    // reach the case it is about.
    QVERIFY(QTest::qWaitForWindowActive(h->window()));
    QLineEdit* input = h->probe().inputLine();
    typeInto(input, QStringLiteral("abcdef"));
    // Selected by key, as a user would do it, with the focus in the line.
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(input->selectedText(), QStringLiteral("abcdef"));

    QTest::mouseClick(h->probe().emojiButton(), Qt::LeftButton);
    QPointer<EmojiPicker> picker = h->window()->findChild<EmojiPicker*>();
    QVERIFY(picker);
    QTRY_VERIFY(picker->isVisible());
    QVERIFY(clickEmoji(picker, Grinning));

    // Had the click on the button cost the line its selection, the emoji would stand beside
    // "abcdef" instead of replacing it.
    QCOMPARE(input->text(), Grinning);
    QCOMPARE(input->cursorPosition(), 2);
    QTRY_VERIFY(!picker);
    QCOMPARE(h->window()->focusWidget(), input);
}

QTEST_MAIN(TestUserList)
#include "tst_userlist.moc"
