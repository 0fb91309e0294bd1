// The input line against a loopback server that records what it receives:
// what each typed line sends and which rows it shows, the away and back
// sequences, and the nickname completion list.

#include "FakeIrcServer.h"
#include "Gestures.h"
#include "MainWindowProbe.h"
#include "ModalAnswerer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include <memory>

// Each test starts with a fresh loopback server and a window registered there as "me", with the
// tabs Server, #test, #other and bob. The usual course is mark(), then the typing or menu action,
// then sentSinceMark() for what went over the wire and newRows() for what the chats gained. Both
// measure against the latest mark(), so setup that must not count, such as going away first,
// belongs before it.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typedLine_data();
    void typedLine();
    void awayLinesArriveAfterHandlerInTabOrder_data();
    void awayLinesArriveAfterHandlerInTabOrder();
    void awayDialogs_data();
    void awayDialogs();
    void typingReplacesPrefilledAnswer_data();
    void typingReplacesPrefilledAnswer();
    void nickDialog_data();
    void nickDialog();
    void refusedNickFreesItsOwner_data();
    void refusedNickFreesItsOwner();
    void impossibleNickIsNotSent_data();
    void impossibleNickIsNotSent();
    void overlongMessageStaysInInput_data();
    void overlongMessageStaysInInput();
    void overlongAwayTextIsRefused();
    void pastedLines_data();
    void pastedLines();
    void pastedLinesAreMeasuredOneByOne_data();
    void pastedLinesAreMeasuredOneByOne();
    void awayDialogRefusesALineBreak();
    void typingWhileDisconnectedStays_data();
    void typingWhileDisconnectedStays();
    void listBeforeRegistration();
    void completionList_data();
    void completionList();
    void completionRefilledBeforeTyping();
    void returnInCompletionPopup_data();
    void returnInCompletionPopup();
    void ownEntryFollowsAwayState_data();
    void ownEntryFollowsAwayState();
    void statusBarShowsConnection();
    void connectionStateOutlastsMenuHover();

private:
    // Rows of every tab as "tab|nick|message", tabs in key order.
    QStringList allRows() const;
    // Rows added to any tab since the last mark().
    QStringList newRows() const;
    // Lines the client sent since the last mark, up to a sentinel it sends now.
    QStringList sentSinceMark();
    void mark();

    // The members are declared in the order they are made; the probe is built on the window, so it
    // has to go before it.
    std::unique_ptr<FakeIrcServer> server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
    // allRows() as it stood at the last mark(); newRows() subtracts it.
    QStringList rowsAtMark;
    // Index into the server's recorded lines of the first one after the MARK line.
    int linesAtMark = 0;
};

// Brings the client to a known state step by step, waiting for each effect before relying on it,
// and ends with a mark so that none of the connecting and joining counts in a test.
void TestCommands::init()
{
    server = std::make_unique<FakeIrcServer>();
    QVERIFY(server->listen());
    MainWindowProbe::forgetStoredServers(); // each run's server would pile up in the history
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();

    QVERIFY(probe->connectVia(server->host(), server->port(), QStringLiteral("me")));
    QVERIFY(server->waitForClient());
    QVERIFY(server->acceptRegistration(QStringLiteral("me")));
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isRegistered(), 5000);

    // Two channels and one private chat; #test current.
    server->sendLine(QStringLiteral(":me!u@h JOIN #test"));
    // #test has to be the current tab before the next lines arrive, since the tests type into it.
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), QStringLiteral("#test"), 5000);
    server->sendLine(QStringLiteral(":me!u@h JOIN #other"));
    server->sendLine(QStringLiteral(":bob!b@h PRIVMSG me :hi"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("bob")) && probe->hasTab(QStringLiteral("#other")), 5000);
    // Neither the second join nor the private message may take the front from #test.
    QCOMPARE(probe->currentTab(), QStringLiteral("#test"));
    mark();
}

// The connection is hung up while the window that owns it still exists; then probe, window and
// server go in that order. The check covers a setup that ended before the probe was made.
void TestCommands::cleanup()
{
    if (server && probe)
        server->hangUp(*probe->connection());
    probe.reset();
    window.reset();
    server.reset();
}

// A row without a nick leaves two bars together, as in "#test||Unknown command: msg".
QStringList TestCommands::allRows() const
{
    QStringList out;
    for (const QString& tab : probe->tabNames())
        for (const QString& row : probe->rows(tab))
            out << tab + QLatin1Char('|') + row;
    return out;
}

QStringList TestCommands::newRows() const
{
    // Takes away one occurrence for each old row, so a repeat still counts: with "#test|me|hello"
    // once before and twice now, one is left. What remains keeps the order of allRows(), by tab
    // and not by time.
    QStringList rows = allRows();
    for (const QString& old : rowsAtMark)
        rows.removeOne(old);
    return rows;
}

void TestCommands::mark()
{
    // Everything sent before the mark has arrived once the mark line has.
    probe->connection()->sendRaw(QStringLiteral("MARK"));
    // Clearing comes before the wait, or the MARK of an earlier call would satisfy it at once.
    server->clearLines();
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^MARK$"))));
    // Runs work that handlers put off, so that its rows land in the snapshot and not among the new
    // ones.
    QCoreApplication::processEvents();
    rowsAtMark = allRows();
    // Lines still on their way at the clear are recorded ahead of MARK and have to be skipped too:
    // after "AWAY :first", "MARK" the index is 1 and counting starts at 2.
    linesAtMark = int(server->indexOfLine(QRegularExpression(QStringLiteral("^MARK$")))) + 1;
}

// The connection keeps the order of lines, so once the sentinel has arrived, all that the client
// sent before it has too. An empty result therefore means that nothing was sent, not that it is
// late.
QStringList TestCommands::sentSinceMark()
{
    probe->connection()->sendRaw(QStringLiteral("SENTINEL"));
    // QVERIFY cannot be used in a function that returns a value; this odd entry makes the caller's
    // comparison fail instead.
    if (!server->waitForLine(QRegularExpression(QStringLiteral("^SENTINEL$"))))
        return {QStringLiteral("<no sentinel>")};
    QStringList lines = server->lines().mid(linesAtMark);
    lines.removeAll(QStringLiteral("SENTINEL"));
    return lines;
}

void TestCommands::typedLine_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("away");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("kept"); // a refused line stays in the input line

    const QString t = QStringLiteral("#test");
    // Builds a QStringList from UTF-8 literals; l({}) is the empty list.
    auto l = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out << QString::fromUtf8(item);
        return out;
    };

    // The command's name is empty here, so the row ends right after the colon and space.
    QTest::newRow("slash alone") << t << false << l({"/"}) << l({}) << l({"#test||Unknown command: "}) << true;
    // The row says "join": the alias is resolved and the case lowered before the missing argument
    // is noticed.
    QTest::newRow("alias without argument") << t << false << l({"/J"}) << l({})
                                            << l({"#test||Unknown command: join"}) << true;
    QTest::newRow("join adds hash") << t << false << l({"/JOIN test"}) << l({"JOIN #test"}) << l({}) << false;
    QTest::newRow("join alias") << t << false << l({"/j #test"}) << l({"JOIN #test"}) << l({}) << false;
    // The current tab is parted, whatever the argument names.
    QTest::newRow("part ignores its argument") << t << false << l({"/part #other"})
                                               << l({"PART #test :Leaving"}) << l({}) << false;
    QTest::newRow("part of a private tab") << QStringLiteral("bob") << false << l({"/p"})
                                           << l({"PART bob :Leaving"}) << l({}) << false;
    QTest::newRow("msg to channel") << t << false << l({"/msg #test hello there"})
                                    << l({"PRIVMSG #test :hello there"}) << l({"#test|me|hello there"})
                                    << false;
    // Only the first space after the target separates; the second belongs to the text, which
    // therefore starts with a space both on the wire and in the row.
    QTest::newRow("msg opens missing channel tab") << t << false << l({"/m #new  two  spaces"})
                                                   << l({"PRIVMSG #new : two  spaces"})
                                                   << l({"#new|me| two  spaces"}) << false;
    QTest::newRow("msg without text") << t << false << l({"/msg bob"}) << l({})
                                      << l({"#test||Unknown command: msg"}) << true;
    QTest::newRow("raw goes out unchanged") << t << false << l({"/raw MODE #test +m"})
                                            << l({"MODE #test +m"}) << l({}) << false;
    QTest::newRow("unknown command lower-cased") << t << false << l({"/TOPIC #test x"}) << l({})
                                                 << l({"#test||Unknown command: topic"}) << true;
    QTest::newRow("whois alias") << t << false << l({"/wc alice"}) << l({"WHOIS alice"}) << l({}) << false;
    // Without a reason the text is "Away". One command writes a row in every chat tab and one in
    // Server; the expected rows follow key order, where "#" comes before "S" and "S" before "b".
    QTest::newRow("away alone") << t << false << l({"/away"}) << l({"AWAY :Away"})
                                << l({"#other|me|is away (Away)", "#test|me|is away (Away)",
                                      "Server||*** You are marked as away (Away)", "bob|me|is away (Away)"})
                                << false;
    // The reason is trimmed, and the new AWAY goes out directly, with no bare AWAY to end the
    // first one.
    QTest::newRow("away twice takes the new reason")
        << t << true << l({"/a  gone fishing "}) << l({"AWAY :gone fishing"})
        << l({"#other|me|is away (gone fishing)", "#test|me|is away (gone fishing)",
              "Server||*** You are marked as away (gone fishing)", "bob|me|is away (gone fishing)"}) << false;
    // The client does not check its own state first: AWAY goes out and the rows appear even though
    // nobody was away.
    QTest::newRow("back while not away") << t << false << l({"/back"}) << l({"AWAY"})
                                         << l({"#other|me|is back", "#test|me|is back",
                                               "Server||*** You are back", "bob|me|is back"}) << false;
    // The away state ends before the nick changes, and only Server tells of it; the chat tabs get
    // no "is back" row.
    QTest::newRow("nick while away") << t << true << l({"/nick newname"}) << l({"AWAY", "NICK newname"})
                                     << l({"Server||*** You are back"}) << false;
    // The typed command sends even the present nick, where the nick dialog sends nothing for it.
    QTest::newRow("nick while present") << t << false << l({"/n me"}) << l({"NICK me"}) << l({}) << false;
    // The second line undoes the first, which leaves the autojoin list as it was found.
    QTest::newRow("autojoin toggles") << t << false << l({"/autojoin test", "/autojoin test"}) << l({})
                                      << l({"Server||*** Added #test to autojoin list",
                                            "Server||*** Removed #test from autojoin list"}) << false;
    QTest::newRow("plain text on a channel") << t << false << l({"  hello  "}) << l({"PRIVMSG #test :hello"})
                                             << l({"#test|me|hello"}) << false;
    QTest::newRow("plain text on a private tab") << QStringLiteral("bob") << false << l({"hi bob"})
                                                 << l({"PRIVMSG bob :hi bob"}) << l({"bob|me|hi bob"}) << false;
    // Nothing can be said on Server, so the text is refused and stays, as with an unknown command.
    QTest::newRow("plain text on Server") << QStringLiteral("Server") << false << l({"hello"}) << l({})
                                          << l({"Server||Cannot send messages to Server tab."}) << true;
    // A line of spaces is not a refusal: it is cleared from the input line without a row.
    QTest::newRow("blank line") << t << false << l({"   "}) << l({}) << l({}) << false;
    QTest::newRow("list twice") << t << false << l({"/list", "/l"}) << l({"LIST", "LIST"}) << l({}) << false;
}

void TestCommands::typedLine()
{
    QFETCH(QString, tab);
    QFETCH(bool, away);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, shown);
    QFETCH(bool, kept);

    // Done before the mark, so the AWAY and rows of this first /away do not count.
    if (away) {
        probe->type(QStringLiteral("/away first"));
        QVERIFY(probe->awayActive());
    }
    probe->makeCurrent(tab);
    QCOMPARE(probe->currentTab(), tab);
    mark();

    for (const QString& line : typed) {
        probe->type(line);
        // Checked after each line, since the next one typed would hide what was left behind.
        QCOMPARE(probe->inputLine()->text(), kept ? line : QString());
    }
    // The lines are asked for before the rows: waiting for the sentinel gives rows that are
    // written after the handler returns time to appear.
    QCOMPARE(sentSinceMark(), sent);
    QCOMPARE(newRows(), shown);
    // The second /list reuses the tab of the first: Server, #test, #other, bob and one List make
    // five.
    if (typed.first() == QLatin1String("/list")) {
        QCOMPARE(probe->currentTab(), QStringLiteral("List"));
        QCOMPARE(probe->tabNames().count(QStringLiteral("List")), 1);
        QCOMPARE(window->findChildren<QTabWidget*>().first()->count(), 5);
    }
}

void TestCommands::awayLinesArriveAfterHandlerInTabOrder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tabLine");
    QTest::newRow("away") << QStringLiteral("/away lunch") << QStringLiteral("me|is away (lunch)");
    // No /away comes before it; the rows of /b appear all the same.
    QTest::newRow("back") << QStringLiteral("/b") << QStringLiteral("me|is back");
}

void TestCommands::awayLinesArriveAfterHandlerInTabOrder()
{
    QFETCH(QString, typed);
    QFETCH(QString, tabLine);

    // The order in which the chat documents change tells which tab was written first.
    QStringList written;
    // Key order, the order in which the tabs are expected to be written.
    const QStringList chatTabs{QStringLiteral("#other"), QStringLiteral("#test"), QStringLiteral("bob")};
    // A document signals several times for one row; only its first change is noted, so each tab is
    // listed once, at its first turn.
    for (const QString& tab : chatTabs) {
        connect(probe->chat(tab).document(), &QTextDocument::contentsChanged, this, [tab, &written] {
            if (!written.contains(tab))
                written << tab;
        });
    }

    probe->type(typed);
    // Typing has returned but the event loop has not run since, so no tab may have the line yet.
    for (const QString& tab : chatTabs)
        QVERIFY2(!probe->rows(tab).contains(tabLine), qPrintable(tab));
    written.clear(); // the rows() calls above flushed nothing of the tab lines

    QTRY_COMPARE_WITH_TIMEOUT(written.size(), chatTabs.size(), 5000);
    QCOMPARE(written, chatTabs);
    // Once each: the put-off work must not write a row twice.
    for (const QString& tab : chatTabs)
        QCOMPARE(probe->rows(tab).count(tabLine), 1);
}

void TestCommands::awayDialogs_data()
{
    QTest::addColumn<bool>("startAway");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("awayAfter");

    QTest::newRow("prefilled") << false << QStringLiteral("Away") << true << QStringList{"AWAY :Away"} << true;
    // An answer that is blank after trimming falls back to the default reason instead of
    // cancelling.
    QTest::newRow("blank is Away") << false << QStringLiteral("   ") << true << QStringList{"AWAY :Away"} << true;
    QTest::newRow("reason trimmed") << false << QStringLiteral(" brb ") << true << QStringList{"AWAY :brb"} << true;
    QTest::newRow("cancel") << false << QStringLiteral("x") << false << QStringList{} << false;
    // The answer and accept columns go unused in this row, as no dialog opens.
    QTest::newRow("while away marks back without dialog") << true << QString() << true
                                                          << QStringList{"AWAY"} << false;
}

void TestCommands::awayDialogs()
{
    QFETCH(bool, startAway);
    QFETCH(QString, answer);
    QFETCH(bool, accept);
    QFETCH(QStringList, sent);
    QFETCH(bool, awayAfter);

    // The mark follows, so only the AWAY that ends the state is counted.
    if (startAway) {
        probe->type(QStringLiteral("/away"));
        mark();
    }
    // The answer has to be arranged before the trigger, because a modal dialog holds up trigger()
    // until it is closed.
    ModalAnswerer dialogs;
    if (!startAway)
        dialogs.fillFirstLine(answer, accept);
    probe->awayAction()->trigger();
    QVERIFY(dialogs.allAnswered());
    if (!startAway) {
        QCOMPARE(dialogs.titles(), QStringList{"Set Away Status"});
        // texts() holds what the dialog offered when it opened, not the answer put in: it is
        // "Away" for the row that answers " brb " as well.
        QCOMPARE(dialogs.texts(), QStringList{"Away"});
    }
    QCOMPARE(sentSinceMark(), sent);
    QCOMPARE(probe->awayActive(), awayAfter);
    // The menu entry's text follows the state, so the same entry leads out of it again.
    QCOMPARE(probe->awayAction()->text(), awayAfter ? QStringLiteral("Unmark Away") : QStringLiteral("Marked Away..."));
    // The chat tabs hear of the return only after the handler, hence the wait.
    if (startAway)
        QTRY_VERIFY_WITH_TIMEOUT(probe->rows(QStringLiteral("bob")).contains(QStringLiteral("me|is back")), 5000);
}

void TestCommands::typingReplacesPrefilledAnswer_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("prefilled");
    QTest::addColumn<QString>("sent");
    QTest::newRow("away") << "Marked Away..." << "Away" << "AWAY :brb";
    QTest::newRow("nick") << "Change Nick..." << "me" << "NICK brb";
}

// The dialog opens with its answer selected: what is typed replaces it, as
// keys reach the field that has the focus.
void TestCommands::typingReplacesPrefilledAnswer()
{
    QFETCH(QString, entry);
    QFETCH(QString, prefilled);
    QFETCH(QString, sent);

    QString selected;
    QWidget* focused = nullptr;
    QLineEdit* field = nullptr;
    ModalAnswerer dialog;
    // The values are only collected in here and compared after the dialog has closed: a failing
    // QCOMPARE would leave just the lambda, not the test.
    dialog.then<QDialog>([&](QDialog* shown) {
        field = shown->findChild<QLineEdit*>();
        // Keys go to whatever has the focus, not straight to the field, so a dialog that opens
        // with the focus elsewhere is caught.
        focused = QApplication::focusWidget();
        // Read before typing, which replaces the selection.
        selected = field->selectedText();
        QTest::keyClicks(focused, QStringLiteral("brb"));
        QTest::keyClick(focused, Qt::Key_Return);
    });
    QVERIFY(triggerMenuAction(window.get(), entry));
    QVERIFY(dialog.allAnswered());
    QCOMPARE(focused, field);
    QCOMPARE(selected, prefilled);
    // Without the selection the reason would come out as "brb" joined to the prefilled text.
    QCOMPARE(sentSinceMark(), QStringList{sent});
}

void TestCommands::nickDialog_data()
{
    QTest::addColumn<bool>("away");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("problem"); // the message box's text; none when empty

    const QString none;
    QTest::newRow("unchanged nick sends nothing") << false << QStringLiteral("me") << true << QStringList{} << none;
    // The comparison with the present nick minds the letter case, so "ME" is sent where "me" is
    // not.
    QTest::newRow("other letter case is a change") << false << QStringLiteral("ME") << true
                                                   << QStringList{"NICK ME"} << none;
    QTest::newRow("trimmed") << false << QStringLiteral(" neo ") << true << QStringList{"NICK neo"} << none;
    QTest::newRow("empty sends nothing") << false << QStringLiteral("  ") << true << QStringList{} << none;
    QTest::newRow("cancel") << false << QStringLiteral("neo") << false << QStringList{} << none;
    QTest::newRow("while away marks back first") << true << QStringLiteral("neo") << true
                                                 << QStringList{"AWAY", "NICK neo"} << none;
    QTest::newRow("space refused") << false << QStringLiteral("my nick") << true << QStringList{}
                                   << QStringLiteral("A nickname cannot contain spaces.");
    // The nick is judged before the away state is touched, so not even the bare AWAY goes out.
    QTest::newRow("refused while away stays away") << true << QStringLiteral("a,b") << true << QStringList{}
                                                   << QString::fromUtf8("A nickname cannot contain \u201C,\u201D.");
}

void TestCommands::nickDialog()
{
    QFETCH(bool, away);
    QFETCH(QString, answer);
    QFETCH(bool, accept);
    QFETCH(QStringList, sent);
    QFETCH(QString, problem);

    if (away) {
        probe->type(QStringLiteral("/away"));
        // bob is the last tab to get its away line, so once it is there the others have theirs.
        // Marking sooner would let late ones count as new rows.
        QTRY_VERIFY_WITH_TIMEOUT(probe->rows(QStringLiteral("bob")).contains(QStringLiteral("me|is away (Away)")), 5000);
        mark();
    }
    ModalAnswerer dialog;
    dialog.fillFirstLine(answer, accept);
    // A refused nick brings a message box after the dialog, and each needs an answer of its own,
    // in that order.
    if (!problem.isEmpty())
        dialog.answerBox();
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("Change Nick...")));
    QVERIFY(dialog.allAnswered());
    const QStringList texts = problem.isEmpty() ? QStringList{"me"} : QStringList{"me", problem};
    QCOMPARE(dialog.texts(), texts);
    QCOMPARE(sentSinceMark(), sent);
    // A nick that was sent is held as pending, trimmed, until the server answers; if nothing was
    // sent, nothing is pending.
    QCOMPARE(probe->pendingNewNick(), sent.isEmpty() ? QString() : answer.trimmed());
    if (!problem.isEmpty()) {
        QCOMPARE(dialog.titles().last(), QStringLiteral("Change Nickname"));
        QCOMPARE(probe->awayActive(), away);
        QCOMPARE(newRows(), QStringList());
        return;
    }
    if (away) {
        QCOMPARE(newRows(), QStringList{QStringLiteral("Server||*** You are back")});
        // Lines for the chat tabs come late, so the rows are compared a second time after a pause
        // to show that no "is back" row follows.
        QTest::qWait(50);
        QCOMPARE(newRows(), QStringList{QStringLiteral("Server||*** You are back")});
    }
}

// currentThen is the tab in front when the refusal comes in, and row is where and how it is shown.
void TestCommands::refusedNickFreesItsOwner_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("pendingAfter");
    QTest::addColumn<QString>("currentThen");
    QTest::addColumn<QString>("row");

    const QString inUse = QStringLiteral("*** Cannot change nickname to alice: Nickname is already in use");
    QTest::newRow("in use") << "/nick alice" << ":srv 433 me alice :Nickname is already in use" << ""
                            << "#test" << "#test||" + inUse;
    // Asked for as "Alice", refused as "alice": the two are taken as the same nick, and the
    // pending one is dropped.
    QTest::newRow("other letter case") << "/nick Alice" << ":srv 433 me alice :Nickname is already in use"
                                       << "" << "#test" << "#test||" + inUse;
    // 437 ends the request just as 433 does. The row goes to the tab in front, here bob, not to
    // the one where /nick was typed.
    QTest::newRow("held back") << "/nick alice" << ":srv 437 me alice :Nick is temporarily unavailable" << ""
                               << "bob" << "bob||*** Cannot change nickname to alice: Nick is temporarily unavailable";
    // The List tab holds no chat, so the row goes to Server instead.
    QTest::newRow("on the list tab") << "/nick alice" << ":srv 433 me alice :Nickname is already in use" << ""
                                     << "List" << "Server||" + inUse;
    // The refusal names a nick other than the one asked for. It is shown, but alice stays pending.
    QTest::newRow("another nick refused") << "/nick alice" << ":srv 432 me b@d :Erroneous Nickname" << "alice"
                                          << "#test" << "#test||*** Cannot change nickname to b@d: Erroneous Nickname";
}

// After a refusal the nick belongs to someone else: their lines call for
// attention again and are not taken for the user's own.
void TestCommands::refusedNickFreesItsOwner()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, pendingAfter);
    QFETCH(QString, currentThen);
    QFETCH(QString, row);

    probe->type(typed);
    // The request must have left before the refusal is sent, or there would be nothing for it to
    // refuse.
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^NICK "))));
    if (currentThen == QLatin1String("List"))
        probe->addListTab();
    probe->makeCurrent(currentThen);
    mark();
    server->sendLine(refusal);
    QTRY_COMPARE_WITH_TIMEOUT(newRows(), QStringList{row}, 5000);
    QCOMPARE(probe->pendingNewNick(), pendingAfter);
    QCOMPARE(probe->connection()->currentNick(), QStringLiteral("me"));

    // With #other in front, the tab opened by alice's message is in the background, where it can
    // be highlighted.
    probe->makeCurrent(QStringLiteral("#other"));
    server->sendLine(QStringLiteral(":alice!a@h PRIVMSG me :hi me"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("alice")), 5000);
    // While alice is still pending, a line from alice is taken for the user's own and highlights
    // nothing; once the pending nick is gone it does.
    QCOMPARE(probe->tab(QStringLiteral("alice")).highlighted, pendingAfter.isEmpty());
}

void TestCommands::impossibleNickIsNotSent_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("away");
    QTest::addColumn<QString>("row");

    QTest::newRow("space") << "/nick my nick" << false
                           << "#test||*** Cannot change nickname to my nick: A nickname cannot contain spaces.";
    // The typed tab character reads as a space in the row, while the input line keeps it as typed.
    QTest::newRow("tab") << "/n my\tnick" << false
                         << "#test||*** Cannot change nickname to my nick: A nickname cannot contain spaces.";
    QTest::newRow("comma, while away") << "/nick a,b" << true
                                       << QString::fromUtf8("#test||*** Cannot change nickname to a,b: "
                                                            "A nickname cannot contain \u201C,\u201D.");
    QTest::newRow("channel prefix") << "/nick #me" << false
                                    << QString::fromUtf8("#test||*** Cannot change nickname to #me: "
                                                         "A nickname cannot begin with \u201C#\u201D.");
}

// Nothing is sent, not even the AWAY that would end the away state; the
// line stays in the input line to be mended.
void TestCommands::impossibleNickIsNotSent()
{
    QFETCH(QString, typed);
    QFETCH(bool, away);
    QFETCH(QString, row);
    if (away) {
        // The away state must be complete and marked, so that a stray AWAY from the refused change
        // would show in what is sent.
        probe->type(QStringLiteral("/away"));
        QTRY_VERIFY_WITH_TIMEOUT(probe->rows(QStringLiteral("bob")).contains(QStringLiteral("me|is away (Away)")), 5000);
        mark();
    }

    probe->type(typed);
    QCOMPARE(sentSinceMark(), QStringList());
    QCOMPARE(newRows(), QStringList{row});
    QCOMPARE(probe->inputLine()->text(), typed);
    QCOMPARE(probe->pendingNewNick(), QString());
    QCOMPARE(probe->awayActive(), away);
}

// The rows vary what takes room away from the text: the target's name and the user's own nick,
// including one only asked for so far.
void TestCommands::overlongMessageStaysInInput_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("command"); // what comes before the text
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("pendingNick");

    QTest::newRow("private chat") << "bob" << "" << "bob" << "";
    QTest::newRow("channel") << "#test" << "" << "#test" << "";
    QTest::newRow("msg to a long name") << "#test" << "/msg " << "#a-rather-long-channel-name" << "";
    // The server may already have granted the longer nick when it relays the message, so the
    // longer one has to be allowed for.
    QTest::newRow("msg alias, nick change asked") << "bob" << "/m " << "carol" << "a-much-longer-nick";
}

// A line longer than the server takes gets the user thrown off; the window
// keeps such a message, and the longest one it sends fits in the line the
// server relays even with the longest host and user name it may give.
void TestCommands::overlongMessageStaysInInput()
{
    QFETCH(QString, tab);
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(QString, pendingNick);
    // Set directly, so no NICK goes out and the connection is still known as "me".
    if (!pendingNick.isEmpty())
        probe->setPendingNewNick(pendingNick);
    probe->makeCurrent(tab);
    mark();
    const QString prefix = command.isEmpty() ? QString() : command + target + QLatin1Char(' ');

    // More than a whole line of 512 bytes can hold, so it is refused for any target.
    const QString pasted(700, QLatin1Char('x'));
    probe->type(prefix + pasted);
    QCOMPARE(probe->inputLine()->text(), prefix + pasted);
    const QStringList refused = newRows();
    QCOMPARE(refused.size(), 1);
    // Captures the excess and the room left for text. The room is read from the message and not
    // fixed here, as it depends on target and nick.
    const QRegularExpression rowPattern(QStringLiteral(
        "^%1\\|\\|\\*\\*\\* Message not sent: it is (\\d+) bytes too long for the server \\(at most (\\d+) bytes\\)\\.$")
                                                   .arg(QRegularExpression::escape(tab)));
    const QRegularExpressionMatch row = rowPattern.match(refused.first());
    QVERIFY2(row.hasMatch(), qPrintable(refused.first()));
    const int room = row.captured(2).toInt();
    QCOMPARE(row.captured(1).toInt(), 700 - room);
    // A refused /msg must not open a tab for its target, as a sent one does.
    QVERIFY(!probe->hasTab(target) || target == tab);

    // The longer of the present and the pending nick counts; "me" has two characters.
    const QString longestNick = pendingNick.size() > 2 ? pendingNick : QStringLiteral("me");
    // Builds the line as other clients get it. For bob and the nick "me", all but the text takes 1
    // + 2 + 5 + 63 + 9 + 3 + 2 + 2 = 87 bytes, so the room may be at most 425; the next check
    // wants at least 410.
    const QByteArray relayed = ":" + longestNick.toUtf8() + "!~me@" + QByteArray(63, 'h') + " PRIVMSG "
        + target.toUtf8() + " :" + QByteArray(room, 'x') + "\r\n";
    QVERIFY2(relayed.size() <= 512, QByteArray::number(relayed.size()));
    QVERIFY(relayed.size() > 512 - 16); // and not much room wasted

    // Bytes count, not characters.
    QString fits = QString(room / 2, QChar(0xE9));
    // The accented letter takes two bytes in UTF-8, so the text fills the room exactly: for 421
    // bytes, 210 letters and one "a".
    if (room % 2)
        fits += QLatin1Char('a');
    // One byte over the limit, which also brings out the singular "byte" in the message.
    probe->type(prefix + fits + QLatin1Char('b'));
    QCOMPARE(probe->inputLine()->text(), prefix + fits + QLatin1Char('b'));
    QVERIFY(newRows().last().endsWith(
        QStringLiteral("it is 1 byte too long for the server (at most %1 bytes).").arg(room)));
    QCOMPARE(sentSinceMark(), QStringList());

    mark();
    // The same text without the extra byte goes out, which shows that the limit itself is allowed.
    probe->type(prefix + fits);
    QCOMPARE(probe->inputLine()->text(), QString());
    const QStringList sent = sentSinceMark(); // a new private chat also asks to WATCH its partner
    QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^PRIVMSG "))),
             QStringList{QStringLiteral("PRIVMSG %1 :%2").arg(target, fits)});
    QCOMPARE(probe->rows(target).last(), QStringLiteral("me|") + fits);
}

void TestCommands::overlongAwayTextIsRefused()
{
    // 512 - 6 - 2 = 504, so 505 characters are one byte too many.
    const QString reason(505, QLatin1Char('z')); // "AWAY :" and CR LF leave 504
    probe->type(QStringLiteral("/away ") + reason);
    QCOMPARE(probe->inputLine()->text(), QStringLiteral("/away ") + reason);
    QCOMPARE(newRows(), QStringList{QStringLiteral(
        "#test||*** Not marked away: it is 1 byte too long for the server (at most 504 bytes).")});
    QVERIFY(!probe->awayActive());

    ModalAnswerer dialog;
    // Two answers in a row: the reason for the dialog, then the message box that refuses it.
    dialog.fillFirstLine(reason).answerBox();
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("Marked Away...")));
    QVERIFY(dialog.allAnswered());
    // The same sentence as in the chat row, without the leading asterisks.
    QCOMPARE(dialog.texts().last(),
             QStringLiteral("Not marked away: it is 1 byte too long for the server (at most 504 bytes)."));
    QVERIFY(!probe->awayActive());
    QCOMPARE(sentSinceMark(), QStringList());

    mark();
    // Exactly 504 bytes pass, so the refusals above come from the one extra byte.
    probe->type(QStringLiteral("/away ") + reason.left(504));
    QCOMPARE(sentSinceMark(), QStringList{QStringLiteral("AWAY :") + reason.left(504)});
    QVERIFY(probe->awayActive());
}

void TestCommands::pastedLines_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("shown");

    const QString t = QStringLiteral("#test");
    const QString oneLine = QStringLiteral("*** Not sent: a command cannot span several lines.");
    QTest::newRow("two lines on a channel")
        << t << "hello first\nsecond line"
        << QStringList{"PRIVMSG #test :hello first", "PRIVMSG #test :second line"}
        << QStringList{"#test|me|hello first", "#test|me|second line"};
    // CR LF, CR and LF all end a line. The paste splits into "one", "", "  two  ", "three", " "
    // and ""; trimming leaves three texts, and blank ones are dropped.
    QTest::newRow("CR LF, lone CR, blank and padded lines in a private chat")
        << "bob" << "one\r\n\r\n  two  \rthree\n \n"
        << QStringList{"PRIVMSG bob :one", "PRIVMSG bob :two", "PRIVMSG bob :three"}
        << QStringList{"bob|me|one", "bob|me|two", "bob|me|three"};
    QTest::newRow("a line and its line end") << t << "just this\n" << QStringList{"PRIVMSG #test :just this"}
                                             << QStringList{"#test|me|just this"};
    // Only a slash at the very start of the paste makes a command.
    QTest::newRow("a later line starting with a slash is text")
        << t << "see\n/usr/bin" << QStringList{"PRIVMSG #test :see", "PRIVMSG #test :/usr/bin"}
        << QStringList{"#test|me|see", "#test|me|/usr/bin"};
    // The command is refused whole: its first line is not sent either, nor is the second taken as
    // text.
    QTest::newRow("raw") << t << "/raw PRIVMSG #test :a\nQUIT :bye" << QStringList{}
                         << QStringList{"#test||" + oneLine};
    QTest::newRow("away") << t << "/away gone\nQUIT :bye" << QStringList{} << QStringList{"#test||" + oneLine};
    QTest::newRow("msg") << "bob" << "/msg carol hi\nthere" << QStringList{} << QStringList{"bob||" + oneLine};
    QTest::newRow("nick") << t << "/nick neo\r\nQUIT" << QStringList{} << QStringList{"#test||" + oneLine};
    QTest::newRow("join") << t << "/join #a\n#b" << QStringList{} << QStringList{"#test||" + oneLine};
    // One refusal for the whole paste, not one for each line.
    QTest::newRow("lines on Server") << "Server" << "a\nb" << QStringList{}
                                     << QStringList{"Server||Cannot send messages to Server tab."};
}

// What the window shows as said is what went out: every line of a paste
// is a message and a row of its own, and a command with a line break,
// which the engine would cut at the break, is not sent at all.
void TestCommands::pastedLines()
{
    QFETCH(QString, tab);
    QFETCH(QString, pasted);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, shown);

    probe->makeCurrent(tab);
    mark();
    QLineEdit* input = probe->inputLine();
    input->setFocus();
    pasteInto(input, pasted);
    QCOMPARE(input->text(), pasted); // the line edit keeps the line breaks
    QTest::keyClick(input, Qt::Key_Return);

    QCOMPARE(sentSinceMark(), sent);
    QCOMPARE(newRows(), shown);
    // In these rows, text stays in the input line exactly when nothing was sent.
    QCOMPARE(input->text(), sent.isEmpty() ? pasted : QString());
}

void TestCommands::pastedLinesAreMeasuredOneByOne_data()
{
    QTest::addColumn<bool>("oneTooLong");
    QTest::newRow("each fits, together they would not") << false;
    QTest::newRow("one line too long") << true;
}

// Each line is a message of its own and is measured alone; every line is
// measured before any is sent.
void TestCommands::pastedLinesAreMeasuredOneByOne()
{
    QFETCH(bool, oneTooLong);
    const QString line(300, QLatin1Char('x'));
    // Two lines of 300 bytes are more than 512 together, while each fits by itself.
    QStringList lines{QStringLiteral("short one"), line, line};
    // The second line is the long one: if lines were sent as they were measured, "short one" would
    // already be out.
    if (oneTooLong)
        lines[1] = QString(700, QLatin1Char('y'));
    const QString pasted = lines.join(QLatin1Char('\n'));
    QLineEdit* input = probe->inputLine();
    input->setFocus();
    pasteInto(input, pasted);
    QTest::keyClick(input, Qt::Key_Return);

    if (!oneTooLong) {
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(sentSinceMark(), (QStringList{"PRIVMSG #test :short one", "PRIVMSG #test :" + line,
                                               "PRIVMSG #test :" + line}));
        QCOMPARE(newRows(), (QStringList{"#test|me|short one", "#test|me|" + line, "#test|me|" + line}));
        QCOMPARE(input->text(), QString());
        return;
    }
    QCOMPARE(sentSinceMark(), QStringList());
    const QStringList rows = newRows();
    QCOMPARE(rows.size(), 1);
    // Only the start is compared; the numbers after it depend on the room for #test.
    QVERIFY2(rows.first().startsWith(QStringLiteral("#test||*** Message not sent: it is ")), qPrintable(rows.first()));
    QCOMPARE(input->text(), pasted);
}

void TestCommands::awayDialogRefusesALineBreak()
{
    ModalAnswerer dialogs;
    dialogs.then<QDialog>([](QDialog* shown) {
        QLineEdit* field = shown->findChild<QLineEdit*>();
        field->selectAll();
        // The prefilled text is selected first, so the paste replaces it and the reason is just
        // these two lines.
        pasteInto(field, QStringLiteral("gone\nQUIT :bye"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    dialogs.answerBox();
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("Marked Away...")));
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(dialogs.texts().last(), QStringLiteral("Not marked away: it holds a line break."));
    QVERIFY(!probe->awayActive());
    QCOMPARE(sentSinceMark(), QStringList());
    // What the dialog refuses is told in the box alone; no chat gets a row.
    QCOMPARE(newRows(), QStringList());
}

void TestCommands::typingWhileDisconnectedStays_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a reply") << QStringLiteral("see you tomorrow");
    QTest::newRow("a command") << QStringLiteral("/join #x");
}

// The link drops, the user goes on typing: the text stays to be sent later.
void TestCommands::typingWhileDisconnectedStays()
{
    QFETCH(QString, typed);
    server->closeClient();
    QTRY_VERIFY_WITH_TIMEOUT(!probe->connection()->isConnected(), 5000);
    // Lets rows about the lost link be written first, so that they belong to the state before.
    QCoreApplication::processEvents();
    // mark() cannot serve here, as it needs a live connection to send its MARK; rows and lines are
    // compared by hand.
    const QStringList before = allRows();
    const int lines = int(server->lines().size());

    typeInto(probe->inputLine(), typed);
    QTest::keyClick(probe->inputLine(), Qt::Key_Return);
    QCOMPARE(probe->inputLine()->text(), typed);
    QStringList rows = allRows();
    for (const QString& old : before)
        rows.removeOne(old);
    QCOMPARE(rows, QStringList{QStringLiteral("#test||*** Not sent: not connected.")});
    QCOMPARE(server->lines().size(), lines);

    // Kept for the tab, as any draft is.
    probe->makeCurrent(QStringLiteral("#other"));
    // Leaving the tab and coming back must bring the text back with it.
    probe->makeCurrent(QStringLiteral("#test"));
    QCOMPARE(probe->inputLine()->text(), typed);
}

void TestCommands::listBeforeRegistration()
{
    // A fresh connection that the server has not yet registered.
    FakeIrcServer slow;
    QVERIFY(slow.listen());
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
    QVERIFY(probe->connectVia(slow.host(), slow.port(), QStringLiteral("me")));
    QVERIFY(slow.waitForClient());
    // The client has asked to be registered, but this server sends no reply, so it stays connected
    // and unregistered.
    QVERIFY(slow.waitForLine(QRegularExpression(QStringLiteral("^USER "))));
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isConnected(), 5000);
    QVERIFY(!probe->connection()->isRegistered());

    probe->type(QStringLiteral("/list"));
    QCOMPARE(probe->rows(QStringLiteral("Server")).last(),
             QStringLiteral("|*** Please wait for registration to complete before using /list."));
    QVERIFY(!probe->hasTab(QStringLiteral("List")));
    // Had a LIST gone out, it would have arrived ahead of the sentinel.
    probe->connection()->sendRaw(QStringLiteral("SENTINEL"));
    QVERIFY(slow.waitForLine(QRegularExpression(QStringLiteral("^SENTINEL$"))));
    QVERIFY(!slow.lines().contains(QStringLiteral("LIST")));
}

void TestCommands::completionList_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("server tab") << QStringLiteral("Server") << QStringList{"me"};
    // In a private chat the partner comes first, then the own nick.
    QTest::newRow("private tab") << QStringLiteral("bob") << QStringList{"bob", "me"};
    // The marks are stripped but the members keep their places: +Carol, @me, alice, dave, Me. The
    // own nick is there already through @me and is not added again; "Me" is an entry of its own
    // and stays.
    QTest::newRow("channel: bare nicks in member order, own nick once")
        << QStringLiteral("#test") << QStringList{"Carol", "me", "alice", "dave", "Me"};
}

void TestCommands::completionList()
{
    QFETCH(QString, tab);
    QFETCH(QStringList, expected);

    server->sendLine(QStringLiteral(":srv 353 me = #test :@me +Carol dave Me"));
    server->sendLine(QStringLiteral(":srv 366 me #test :End of /NAMES list."));
    server->sendLine(QStringLiteral(":alice!a@h JOIN #test"));
    // Five entries means that both the names reply and the later join are in.
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(QStringLiteral("#test")).size(), 5, 5000);
    probe->makeCurrent(tab);
    QCOMPARE(probe->completionList(), expected);
}

void TestCommands::completionRefilledBeforeTyping()
{
    // Event handlers defer the refill to the end of the turn; a key press
    // that comes first still sees the new member.
    auto* model = qobject_cast<QStringListModel*>(window->findChild<QCompleter*>()->model());
    QVERIFY(model);
    // The signal is emitted directly, so its handlers run now and no turn of the event loop passes
    // before the next check.
    emit probe->connection()->joinReceived(QStringLiteral("zoe"), QStringLiteral("#test"));
    QVERIFY(!model->stringList().contains(QStringLiteral("zoe")));
    // The key press itself must bring the list up to date, or the first letter would be completed
    // from the old one.
    QTest::keyClick(window->findChild<QCompleter*>()->widget(), Qt::Key_Z);
    QVERIFY(model->stringList().contains(QStringLiteral("zoe")));
}

void TestCommands::returnInCompletionPopup_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("pick");
    QTest::newRow("Return on a picked nick") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on a picked nick") << int(Qt::Key_Enter) << true;
    QTest::newRow("Return with nothing picked") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter with nothing picked") << int(Qt::Key_Enter) << false;
}

// With a nick picked, Return takes it into the line and sends nothing; with
// none picked, the popup goes and the line goes out as typed.
void TestCommands::returnInCompletionPopup()
{
    QFETCH(int, key);
    QFETCH(bool, pick);
    server->sendLine(QStringLiteral(":srv 353 me = #test :@me carol +bob"));
    server->sendLine(QStringLiteral(":srv 366 me #test :End of /NAMES list."));
    // Without carol in the list, "ca" would open no popup.
    QTRY_VERIFY_WITH_TIMEOUT(probe->completionList().contains(QStringLiteral("carol")), 5000);
    mark();

    // Keys go where a keyboard sends them: to the popup while it is up.
    QLineEdit* input = probe->inputLine();
    // The popup is looked up at each press, so the same helper reaches the input line once the
    // popup has closed.
    const auto press = [input](int k) {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : input, Qt::Key(k));
    };
    input->setFocus();
    typeKeys(input, QStringLiteral("ca"));
    QAbstractItemView* popup = window->findChild<QCompleter*>()->popup();
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
    // Opening the popup picks nothing; Down moves to the first match.
    if (pick)
        press(Qt::Key_Down);
    press(key);
    QVERIFY(!popup->isVisible());

    // The typed "ca" goes out as it is, not completed to carol.
    if (!pick) {
        QCOMPARE(input->text(), QString());
        QCOMPARE(sentSinceMark(), QStringList{"PRIVMSG #test :ca"});
        QCOMPARE(newRows(), QStringList{"#test|me|ca"});
        return;
    }
    QCOMPARE(input->text(), QStringLiteral("carol"));
    QCOMPARE(sentSinceMark(), QStringList());
    QCOMPARE(newRows(), QStringList());

    // With the popup gone the next Return sends the completed line.
    mark();
    press(key);
    QCOMPARE(input->text(), QString());
    QCOMPARE(sentSinceMark(), QStringList{"PRIVMSG #test :carol"});
}

void TestCommands::ownEntryFollowsAwayState_data()
{
    QTest::addColumn<QString>("ownEntry");
    // The own nick is "me" here, so the entry has to be recognised in spite of its mark and its
    // capital.
    QTest::newRow("operator mark, other letter case") << QStringLiteral("@Me");
    QTest::newRow("plain") << QStringLiteral("me");
}

void TestCommands::ownEntryFollowsAwayState()
{
    QFETCH(QString, ownEntry);
    // "+mel" starts with the own nick behind its mark: a match on the start of the name would
    // style it too.
    server->sendLine(QStringLiteral(":srv 353 me = #test :+mel %1 bob").arg(ownEntry));
    server->sendLine(QStringLiteral(":srv 366 me #test :End of /NAMES list."));
    // An exact match with letter case, so "@Me" is not found as "@me"; null when there is no such
    // entry.
    const auto visibleUser = [&](const QString& text) {
        return probe->userList()->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).value(0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(visibleUser(ownEntry), 5000);
    // The items are fetched once and looked at again after /away and /back, so the test relies on
    // them being restyled in place and not replaced.
    QListWidgetItem* own = visibleUser(ownEntry);
    QListWidgetItem* other = visibleUser(QStringLiteral("+mel"));

    probe->type(QStringLiteral("/away"));
    // No wait here: the style has to change within the command itself, unlike the rows of the chat
    // tabs.
    QVERIFY(own->font().italic());
    QCOMPARE(own->foreground().color(), QColor(QStringLiteral("#AAAAAA")));
    QVERIFY(!other->font().italic());

    probe->type(QStringLiteral("/back"));
    QVERIFY(!own->font().italic());
    // An invalid colour shows that the grey was removed, not replaced by another one.
    QVERIFY(!own->foreground().color().isValid());
}

void TestCommands::statusBarShowsConnection()
{
    auto* bar = window->statusBar();
    QLabel* state = probe->connectionState();
    // A confirmed own nick change refreshes it.
    server->sendLine(QStringLiteral(":me!u@h NICK :me2"));
    // The server's NICK line alone changes the text; the client did not ask for this nick.
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Connected to %1 as me2").arg(server->host()), 5000);
    QVERIFY(bar->styleSheet().contains(QLatin1String("#d4edda")));
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Disconnect")));
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Disconnected"), 5000);
    // The bar's colour follows the state as well, and its style sheet is where the test can read
    // it.
    QVERIFY(bar->styleSheet().contains(QLatin1String("#f8d7da")));
}

// A menu entry under the pointer puts its status tip (empty here) in the
// status bar; the connection state stays beside it. With
// VELKORO_SCREENSHOT_DIR set the status bar is saved there.
void TestCommands::connectionStateOutlastsMenuHover()
{
    QStatusBar* bar = window->statusBar();
    const QString state = QStringLiteral("Connected to %1 as me").arg(server->host());
    // The first visible label with text in it, or null. The bar paints a timed message itself and
    // not in a label, so this does not mistake one for the state.
    const auto shownState = [bar]() -> QLabel* {
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                return label;
        return nullptr;
    };
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QMenu* menu = nullptr;
    for (QMenu* candidate : window->menuBar()->findChildren<QMenu*>())
        if (candidate->title() == QLatin1String("&Server"))
            menu = candidate;
    QVERIFY(menu);
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // The pointer passes over each entry in turn, so every status tip has had its moment in the
    // bar.
    for (QAction* entry : menu->actions())
        if (!entry->isSeparator())
            QTest::mouseMove(menu, menu->actionGeometry(entry).center());
    // Shows that the moves reached the menu: the last entry, Quit, is the active one.
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("&Quit"));
    menu->close();

    const QImage shot = bar->grab().toImage();
    const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(dir + QStringLiteral("/statusbar-after-menu-hover.png")));
    QLabel* label = shownState();
    QVERIFY(label);
    QCOMPARE(label->text(), state);
    // A point just inside the label's corner must have the connected colour in the picture, so the
    // label is seen on the bar's own background.
    QCOMPARE(shot.pixelColor(label->mapTo(bar, QPoint(1, 1))), QColor(QStringLiteral("#d4edda")));

    // A timed notification shows beside it.
    bar->showMessage(QStringLiteral("#c: bob: hi"), 5000);
    // Qt hides a status bar's ordinary widgets while a timed message shows; the state has to be
    // one that stays visible.
    QCOMPARE(shownState(), label);
    QCOMPARE(label->text(), state);

    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Disconnect")));
    // The label may be missing for a moment while the state changes; null then counts as an empty
    // text and the wait goes on.
    QTRY_COMPARE_WITH_TIMEOUT(shownState() ? shownState()->text() : QString(), QStringLiteral("Disconnected"), 5000);
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
