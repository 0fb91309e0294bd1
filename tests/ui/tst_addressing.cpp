// Every line reaches the person and the tab it is meant for: a nick the
// server made us fall back from is nobody's rename, a stranger's first
// message does not take the typing, names differing only in case (RFC 1459
// case mapping) are one tab and one member, a mention of a nick with any
// nickname character highlights, a closed channel stays closed, and a
// reconnect joins the open channels again. The window is driven as a user
// drives it, against a loopback server, and against a real ngircd.

#include "FakeIrcServer.h"
#include "Gestures.h"
#include "IrcServerFixture.h"
#include "IrcTestClient.h"
#include "MainWindowProbe.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Each test gets its own loopback server, window and probe from init(). The tests send raw IRC
// lines and then wait for a visible effect, or for inStep() where the point is that nothing
// changes. Rows are compared as "sender|text"; the window's own notices have no sender and so
// begin with "|".
class TestAddressing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fallbackRenamesNobody();
    void fallbackOnRealServer();
    void strangersMessageLeavesTheTyping();
    void caseVariantsShareAPrivateTab_data();
    void caseVariantsShareAPrivateTab();
    void caseVariantsOfChannelsAndMembers();
    void mentionsOfEveryNickCharacter_data();
    void mentionsOfEveryNickCharacter();
    void closedBusyChannelStaysClosed();
    void reconnectJoinsOpenChannels_data();
    void reconnectJoinsOpenChannels();

private:
    bool connectAs(const QString& nick, const QString& channels = QString());
    // Registration in which the server refuses asked and takes given.
    static bool registerFallingBack(FakeIrcServer& server, const QString& asked, const QString& given);
    bool joinWithNames(const QString& channel, const QString& names);
    // Every line the window sent before this call has reached server, and
    // every line server sent before it has been handled by the window.
    static bool inStep(FakeIrcServer& server);
    void clickTab(const QString& name);
    void typeAndReturn(const QString& text);
    QStringList serverRows(const QString& containing) const;

    // Members are destroyed in reverse order, so the probe goes before the window it refers to,
    // and the window before its server. cleanup() keeps the same order.
    std::unique_ptr<FakeIrcServer> server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

void TestAddressing::init()
{
    MainWindowProbe::forgetStoredServers();
    server = std::make_unique<FakeIrcServer>();
    QVERIFY(server->listen());
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestAddressing::cleanup()
{
    // probe is still null when init() stopped at its listen() check. Hanging up first lets the
    // window go without waiting for an answer to its QUIT.
    if (server && probe)
        server->hangUp(*probe->connection());
    probe.reset();
    window.reset();
    server.reset();
}

// Goes through the handshake in order: the window dials, the server sees a client, the server
// accepts the nick. The result is taken from the window's side, because the welcome may still be
// on its way when the server is done. channels is the autojoin list; with "#auto" the window sends
// JOIN #auto once registered.
bool TestAddressing::connectAs(const QString& nick, const QString& channels)
{
    if (!probe->connectVia(server->host(), server->port(), nick, channels) || !server->waitForClient()
        || !server->acceptRegistration(nick))
        return false;
    return QTest::qWaitFor([this] { return probe->connection()->isRegistered(); }, 5000);
}

bool TestAddressing::registerFallingBack(FakeIrcServer& server, const QString& asked,
                                         const QString& given)
{
    // Anchored and escaped, so that waiting for "NICK alice" is not met by "NICK alice_", and nick
    // characters such as [ or | are taken literally.
    const auto exactly = [](const QString& line) {
        return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(line) + QLatin1Char('$'));
    };
    if (!server.waitForLine(exactly(QStringLiteral("NICK ") + asked))
        || !server.waitForLine(QRegularExpression(QStringLiteral("^USER "))))
        return false;
    // 433 is the reply for a nick in use. Its target is * because the client has no registered
    // nick yet.
    server.sendLine(QStringLiteral(":fake.server 433 * %1 :Nickname is already in use").arg(asked));
    if (!server.waitForLine(exactly(QStringLiteral("NICK ") + given)))
        return false;
    // The first parameter of 001 is the nick the server registered, here the fallback and not the
    // one asked for.
    server.sendLine(QStringLiteral(":fake.server 001 %1 :Welcome").arg(given));
    return true;
}

// Plays the server's side of a join. As me, with "#c" and "@me alice", it sends ":me!u@h JOIN #c",
// then 353 with the names and 366 to end the list. It waits for the members and not just for the
// tab, so callers can rely on the list. The own nick is read from the connection, so the helper
// also fits after a change of nick.
bool TestAddressing::joinWithNames(const QString& channel, const QString& names)
{
    const QString me = probe->connection()->currentNick();
    server->sendLine(QStringLiteral(":%1!u@h JOIN %2").arg(me, channel));
    server->sendLine(QStringLiteral(":srv 353 %1 = %2 :%3").arg(me, channel, names));
    server->sendLine(QStringLiteral(":srv 366 %1 %2 :End of /NAMES list.").arg(me, channel));
    return QTest::qWaitFor([&] { return probe->hasMembers(channel); }, 5000);
}

// One round trip covers both directions, since a connection keeps its lines in order: the window
// reaches this PING after the server's earlier lines, and its PONG follows whatever it had already
// sent. Checks that something did not happen need this first, or they could pass merely by being
// early.
bool TestAddressing::inStep(FakeIrcServer& server)
{
    // Static, so that no token is used twice: a PONG for sync1 still among the received lines
    // cannot pass for the answer to sync2.
    static int count = 0;
    const QString token = QStringLiteral("sync%1").arg(++count);
    server.sendLine(QStringLiteral("PING :") + token);
    return server.waitForLine(QRegularExpression(QStringLiteral("^PONG :%1$").arg(token)));
}

// Clicks the middle of the tab where the bar shows it now, so the tab must exist. It waits for the
// switch because typeAndReturn() writes to whichever tab is current.
void TestAddressing::clickTab(const QString& name)
{
    HighlightTabBar* bar = probe->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(probe->tabIndex(name)).center());
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), name, 2000);
}

void TestAddressing::typeAndReturn(const QString& text)
{
    typeInto(probe->inputLine(), text);
    QTest::keyClick(probe->inputLine(), Qt::Key_Return);
}

// A plain substring filter: " in use" finds "|*** alice is in use; you are alice_".
QStringList TestAddressing::serverRows(const QString& containing) const
{
    return probe->rows(QStringLiteral("Server")).filter(containing);
}

// The server refuses alice, held by someone else, and registers alice_: the
// user's own nick fell back, and alice is still alice.
void TestAddressing::fallbackRenamesNobody()
{
    QVERIFY(probe->connectVia(server->host(), server->port(), QStringLiteral("alice")));
    QVERIFY(server->waitForClient());
    QVERIFY(registerFallingBack(*server, QStringLiteral("alice"), QStringLiteral("alice_")));
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isRegistered(), 5000);
    const QString status = QStringLiteral("Connected to %1 as alice_").arg(server->host());
    QCOMPARE(probe->connectionState()->text(), status);
    QCOMPARE(serverRows(QStringLiteral(" in use")), QStringList{"|*** alice is in use; you are alice_"});

    // The sender has the very nick the user asked for. A chat tab named alice shows that the
    // window takes it for another person.
    server->sendLine(QStringLiteral(":alice!a@h PRIVMSG alice_ :are you my double?"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("alice")), 5000);

    // Reconnect: the same fallback again.
    server->clearLines();
    // The received lines were cleared just before, so that NICK alice and USER from the first
    // registration cannot stand in for those of the second.
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
    // The count includes the connection that has ended, so 2 means that the window has dialled
    // again.
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 2, 5000);
    QVERIFY(server->waitForClient());
    QVERIFY(registerFallingBack(*server, QStringLiteral("alice"), QStringLiteral("alice_")));
    // The Server tab keeps its rows over a reconnect; one notice for each registration makes two.
    QTRY_COMPARE_WITH_TIMEOUT(serverRows(QStringLiteral(" in use")).size(), 2, 5000);
    QCOMPARE(probe->connectionState()->text(), status);

    // Still one chat tab, still named alice and holding only her line: neither fallback was
    // recorded there as a rename.
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "alice"}));
    QCOMPARE(probe->rows(QStringLiteral("alice")), QStringList{"alice|are you my double?"});
    clickTab(QStringLiteral("alice"));
    typeAndReturn(QStringLiteral("no, I am alice_"));
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^PRIVMSG alice :no, I am alice_$"))));
    // The reply just received contains "PRIVMSG alice :", so it does not match this filter
    // although its text ends in alice_.
    QVERIFY(server->lines().filter(QStringLiteral("PRIVMSG alice_")).isEmpty());
}

// The same story with ngircd doing the refusing. A second client holds alice throughout, so the
// window is turned down on both registrations. The fake server from init() takes no part.
void TestAddressing::fallbackOnRealServer()
{
    IrcServerFixture ngircd(IrcServerFixture::Ngircd);
    if (!ngircd.start())
        QFAIL(qPrintable(ngircd.errorString()));
    IrcTestClient alice;
    QVERIFY(alice.connectTo(ngircd.host(), ngircd.plainPort()));
    QVERIFY(alice.registerNick(QStringLiteral("alice")));

    // Set up before connecting so that the first signal is not missed. Counting to 1 and then 2
    // tells the second registration from the first, which isRegistered() alone could not.
    QSignalSpy registered(probe->connection(), &IRCConnection::registered);
    QVERIFY(probe->connectVia(ngircd.host(), ngircd.plainPort(), QStringLiteral("alice")));
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
    QCOMPARE(probe->connection()->currentNick(), QStringLiteral("alice_"));
    const QString status = QStringLiteral("Connected to %1 as alice_").arg(ngircd.host());
    QCOMPARE(probe->connectionState()->text(), status);
    QCOMPARE(serverRows(QStringLiteral(" in use")), QStringList{"|*** alice is in use; you are alice_"});

    alice.send(QStringLiteral("PRIVMSG alice_ :who are you?"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("alice")), 5000);

    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 2, 15000);
    QCOMPARE(probe->connectionState()->text(), status);
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "alice"}));
    QCOMPARE(probe->rows(QStringLiteral("alice")), QStringList{"alice|who are you?"});

    clickTab(QStringLiteral("alice"));
    typeAndReturn(QStringLiteral("the other alice"));
    // The user and host in the prefix are the server's choice, hence \S+. waitFor() gives a null
    // string when the line does not come.
    QVERIFY(!alice.waitFor(QRegularExpression(QStringLiteral("^:alice_!\\S+ PRIVMSG alice :the other alice$")))
                 .isNull());
    // The link is closed here because ngircd and alice are locals, gone before cleanup() runs, and
    // cleanup() hangs up only on the fake server.
    probe->connection()->disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(FakeIrcServer::linkClosed(*probe->connection()), 5000);
}

// Typing on "Server" when someone writes for the first time: the new chat
// waits in the background, blinking, and the line goes where it was typed.
void TestAddressing::strangersMessageLeavesTheTyping()
{
    QVERIFY(connectAs(QStringLiteral("me")));
    window->activateWindow();
    // The focus check below needs an active window: QApplication::focusWidget() is null while no
    // widget of the application has the focus.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QLineEdit* input = probe->inputLine();
    input->setFocus();
    // No Return yet: the command is half typed when the stranger's message comes in.
    typeKeys(input, QStringLiteral("/msg bob code-4711"));

    server->sendLine(QStringLiteral(":stranger!s@h PRIVMSG me :psst"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("stranger")), 5000);
    QCOMPARE(probe->currentTab(), QStringLiteral("Server"));
    QCOMPARE(QApplication::focusWidget(), input);
    QVERIFY(probe->tabBar()->isHighlighted(probe->tabIndex(QStringLiteral("stranger"))));

    // Typed on from where the line stood. The server gets "code-4711-ok" only if the first half
    // was neither cleared nor moved to the new tab.
    typeKeys(input, QStringLiteral("-ok"));
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^PRIVMSG bob :code-4711-ok$"))));
    // The server now has all that the window sent, so the empty filter below means that nothing
    // went to the stranger, not that it is still under way.
    QVERIFY(inStep(*server));
    QVERIFY(server->lines().filter(QStringLiteral("PRIVMSG stranger")).isEmpty());
    QCOMPARE(probe->rows(QStringLiteral("stranger")), QStringList{"stranger|psst"});
}

void TestAddressing::caseVariantsShareAPrivateTab_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("replying");
    QTest::newRow("letters") << "Carol" << "carol";
    QTest::newRow("brackets") << "[nn]" << "{NN}";
    // Read without the C++ escape the first nick is a\b^. It folds to a|b~, and so does A|B~.
    QTest::newRow("backslash and caret") << "a\\b^" << "A|B~";
}

void TestAddressing::caseVariantsShareAPrivateTab()
{
    QFETCH(QString, opened);
    QFETCH(QString, replying);
    QVERIFY(connectAs(QStringLiteral("me")));
    probe->type(QStringLiteral("/msg %1 hi").arg(opened));
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), opened, 5000);

    server->sendLine(QStringLiteral(":%1!u@h PRIVMSG me :hello").arg(replying));
    // 601 is the WATCH reply for a nick that has logged off. The rows below differ on purpose: the
    // message shows the sender as the server wrote it, the WATCH row uses the tab's spelling. In
    // the brackets case these are "{NN}|hello" and "[nn]|quit (WATCH)".
    server->sendLine(QStringLiteral(":srv 601 me %1 u h 0 :logged offline").arg(replying));
    QVERIFY(inStep(*server));
    QCOMPARE(probe->tabTexts(), (QStringList{"Server", opened}));
    QCOMPARE(probe->rows(opened),
             (QStringList{"me|hi", replying + "|hello", opened + "|quit (WATCH)"}));

    probe->type(QStringLiteral("and you?"));
    QVERIFY(server->waitForLine(QRegularExpression(
        QStringLiteral("^PRIVMSG %1 :and you\\?$").arg(QRegularExpression::escape(opened)))));
    // One WATCH in the spelling first used, and one nick in the set: the other spelling added no
    // second watch.
    QCOMPARE(server->lines().filter(QRegularExpression(QStringLiteral("^WATCH "))),
             QStringList{QStringLiteral("WATCH +") + opened});
    QCOMPARE(probe->watchedNicks().size(), 1);
}

// A channel, its members and the own nick, each written in other letters by
// the server than the tab and the list have them.
void TestAddressing::caseVariantsOfChannelsAndMembers()
{
    QVERIFY(connectAs(QStringLiteral("me")));
    server->sendLine(QStringLiteral(":me!u@h JOIN #Chan"));
    // The names and the end of the list come for #chan and #CHAN. They must land in the tab that
    // the JOIN opened as #Chan.
    server->sendLine(QStringLiteral(":srv 353 me = #chan :@me Bob [nn] dave"));
    server->sendLine(QStringLiteral(":srv 366 me #CHAN :End of /NAMES list."));
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(QStringLiteral("#Chan")),
                              (QStringList{"@me", "[nn]", "Bob", "dave"}), 5000);
    QCOMPARE(probe->currentTab(), QStringLiteral("#Chan"));

    server->sendLine(QStringLiteral(":alice!a@h PRIVMSG #CHAN :hello"));
    // Traced through the list @me, [nn], Bob, dave: BOB's PART takes out Bob, {NN}'s QUIT takes
    // out [nn], and DAVE's NICK turns dave into david. That leaves @me and david, with the
    // operator mark kept although ME joins once more.
    server->sendLine(QStringLiteral(":BOB!b@h PART #chan :bye"));
    server->sendLine(QStringLiteral(":{NN}!n@h QUIT :gone"));
    server->sendLine(QStringLiteral(":DAVE!d@h NICK :david"));
    server->sendLine(QStringLiteral(":ME!u@h JOIN #chan")); // the own nick in other letters
    server->sendLine(QStringLiteral(":alice!a@h TOPIC #CHAN :new words"));
    QVERIFY(inStep(*server));

    QCOMPARE(probe->tabTexts(), (QStringList{"Server", "#Chan"}));
    QCOMPARE(probe->members(QStringLiteral("#Chan")), (QStringList{"@me", "david"}));
    QCOMPARE(probe->visibleUsers(), (QStringList{"@me", "david"}));
    // mid(1) leaves out the row of the first own JOIN. The others show nicks and channel as each
    // line spelled them, so only the lookup ignores case, not the display.
    QCOMPARE(probe->rows(QStringLiteral("#Chan")).mid(1),
             (QStringList{"alice|hello", "BOB|left #chan (bye)", "{NN}|quit (gone)",
                          "DAVE|is now known as david", "ME|joined #chan",
                          "|*** alice changed the topic to: new words"}));
    QCOMPARE(probe->channelTopic(QStringLiteral("#Chan")), QStringLiteral("new words"));
}

void TestAddressing::mentionsOfEveryNickCharacter_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mention");

    QTest::newRow("brackets, after a space") << "[nn]" << "hey [nn]" << true;
    QTest::newRow("brackets, before a colon") << "[nn]" << "[nn]: are you there?" << true;
    // Matching uses the same case mapping as the tabs do, so {NN} is [nn].
    QTest::newRow("brackets in other case") << "[nn]" << "ping {NN}!" << true;
    // Here and in the next two rows a character that may belong to a nick touches the name, which
    // makes it part of a longer nick.
    QTest::newRow("brackets, a letter after") << "[nn]" << "[nn]x is someone else" << false;
    QTest::newRow("brackets, a letter before") << "[nn]" << "x[nn] is someone else" << false;
    QTest::newRow("brackets, an underscore after") << "[nn]" << "[nn]_ is someone else" << false;
    QTest::newRow("pipe and caret") << "b|o^" << "so, B\\O~?" << true;
    QTest::newRow("letters, any case") << "bob" << "BOB: look" << true;
    QTest::newRow("in parentheses") << "bob" << "(bob)" << true;
    // An apostrophe cannot be part of a nick, so the name ends before it.
    QTest::newRow("before an apostrophe") << "bob" << "bob's turn" << true;
    QTest::newRow("longer nick") << "bob" << "bobby hi" << false;
    QTest::newRow("a hyphen joins") << "bob" << "bob-2: hi" << false;
    // ^ may stand in a nick and ~ is its other case, so bob~ and bob^ are both longer nicks than
    // bob.
    QTest::newRow("a tilde joins") << "bob" << "bob~ is bob^" << false;
    // é has to count as a letter, or the "bob" inside this word would match.
    QTest::newRow("a letter beyond ASCII before") << "bob" << QString::fromUtf8("ébob hi") << false;
    QTest::newRow("underscore nick") << "me_" << "me_: hi" << true;
    // me is also the nick the test had before /nick, so this row shows too that the former nick no
    // longer highlights.
    QTest::newRow("underscore nick, without it") << "me_" << "me: hi" << false;
}

// The own nick as changed with /nick; lines in a channel in the background.
void TestAddressing::mentionsOfEveryNickCharacter()
{
    QFETCH(QString, nick);
    QFETCH(QString, text);
    QFETCH(bool, mention);
    QVERIFY(connectAs(QStringLiteral("me")));
    QVERIFY(joinWithNames(QStringLiteral("#c"), QStringLiteral("@me alice")));
    QVERIFY(joinWithNames(QStringLiteral("#d"), QStringLiteral("@me alice")));
    // #d is brought to the front so that #c is in the background, where a mention has to mark its
    // tab.
    clickTab(QStringLiteral("#d"));
    probe->type(QStringLiteral("/nick ") + nick);
    QVERIFY(server->waitForLine(
        QRegularExpression(QStringLiteral("^NICK %1$").arg(QRegularExpression::escape(nick)))));
    // The server's confirmation still has the old nick as its prefix. The message must wait until
    // currentNick() has changed, or it would be checked against me.
    server->sendLine(QStringLiteral(":me!u@h NICK :") + nick);
    QTRY_COMPARE_WITH_TIMEOUT(probe->connection()->currentNick(), nick, 5000);

    server->sendLine(QStringLiteral(":alice!a@h PRIVMSG #c :") + text);
    QVERIFY(inStep(*server));
    // Checked first, so that in the rows expecting false the line is known to have arrived and
    // been judged.
    QCOMPARE(probe->rows(QStringLiteral("#c")).last(), QStringLiteral("alice|") + text);
    QCOMPARE(probe->tab(QStringLiteral("#c")).highlighted, mention);
    QCOMPARE(probe->tabBar()->isHighlighted(probe->tabIndex(QStringLiteral("#c"))), mention);
}

// Ctrl+W on a busy channel: what the server sent before it took the PART
// leaves the channel closed; the server's JOIN opens it again.
void TestAddressing::closedBusyChannelStaysClosed()
{
    QVERIFY(connectAs(QStringLiteral("me")));
    QVERIFY(joinWithNames(QStringLiteral("#busy"), QStringLiteral("@me alice bob")));
    QCOMPARE(probe->currentTab(), QStringLiteral("#busy"));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The standard Close key closes the current tab, which is why #busy was checked to be current
    // and the window made active.
    QTest::keySequence(window.get(), QKeySequence::Close);
    QTRY_VERIFY_WITH_TIMEOUT(!probe->hasTab(QStringLiteral("#busy")), 2000);
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^PART #busy :Leaving$"))));

    // What a server may still send until it has handled the PART, including a names list with our
    // own nick in it and the echo of our PART, followed by the QUIT of a former member. None of it
    // may bring back the tab or its members.
    for (const char* line : {":alice!a@h PRIVMSG #busy :one more thing",
                             ":carol!c@h JOIN #busy",
                             ":bob!b@h PART #busy :bye",
                             ":srv 332 me #busy :a topic",
                             ":srv 353 me = #busy :@me alice carol",
                             ":srv 366 me #busy :End of /NAMES list.",
                             ":alice!a@h KICK #busy carol :out",
                             ":me!u@h PART #busy :Leaving",
                             ":alice!a@h QUIT :gone"})
        server->sendLine(QString::fromLatin1(line));
    // Nothing is expected to change, so there is no effect to wait for; only the round trip shows
    // that all nine lines were handled.
    QVERIFY(inStep(*server));
    QCOMPARE(probe->tabTexts(), QStringList{"Server"});
    QVERIFY(!probe->hasMembers(QStringLiteral("#busy")));

    server->sendLine(QStringLiteral(":me!u@h JOIN #busy"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("#busy")), 5000);
    // The reopened tab starts afresh: "one more thing" was not kept for it.
    QCOMPARE(probe->rows(QStringLiteral("#busy")), QStringList{"me|joined #busy"});
}

void TestAddressing::reconnectJoinsOpenChannels_data()
{
    QTest::addColumn<bool>("sameServer");
    QTest::newRow("same server") << true;
    QTest::newRow("another server") << false;
}

// The link drops with two channels open, one of them on the autojoin list,
// and a private chat: the channels show they are left, and the next
// registration with that server joins each once and watches the partner.
void TestAddressing::reconnectJoinsOpenChannels()
{
    QFETCH(bool, sameServer);
    // #auto comes from the autojoin list, while #mine is joined by hand below, so the test can
    // tell whether each kind is joined again.
    QVERIFY(connectAs(QStringLiteral("me"), QStringLiteral("#auto")));
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^JOIN #auto$"))));
    QVERIFY(joinWithNames(QStringLiteral("#auto"), QStringLiteral("@me alice")));
    probe->type(QStringLiteral("/join #mine"));
    QVERIFY(server->waitForLine(QRegularExpression(QStringLiteral("^JOIN #mine$"))));
    QVERIFY(joinWithNames(QStringLiteral("#mine"), QStringLiteral("@me alice carol")));
    server->sendLine(QStringLiteral(":bob!b@h PRIVMSG me :hi"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("bob")), 5000);
    clickTab(QStringLiteral("#mine"));
    // me, alice and carol. Seeing them now gives meaning to the check for an empty list after the
    // link drops.
    QCOMPARE(probe->visibleUsers().size(), 3);

    server->closeClient();
    QTRY_VERIFY_WITH_TIMEOUT(FakeIrcServer::linkClosed(*probe->connection()), 5000);
    for (const char* channel : {"#auto", "#mine"}) {
        QCOMPARE(probe->rows(QString::fromLatin1(channel)).last(), QStringLiteral("|*** Disconnected"));
        QVERIFY(probe->members(QString::fromLatin1(channel)).isEmpty());
    }
    // A private chat has nothing to leave, so it gets no such row.
    QVERIFY(probe->rows(QStringLiteral("bob")).filter(QStringLiteral("Disconnected")).isEmpty());
    QVERIFY(probe->visibleUsers().isEmpty());

    // Declared outside the branch because next may refer to it until the end of the test.
    FakeIrcServer elsewhere;
    QVERIFY(elsewhere.listen());
    // The lines are cleared right after this choice and before any reconnect, so that the first
    // round's JOINs are not counted below.
    FakeIrcServer& next = sameServer ? *server : elsewhere;
    server->clearLines();
    if (sameServer) {
        QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
        QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 2, 5000);
    } else {
        QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
        QVERIFY(probe->connectVia(elsewhere.host(), elsewhere.port(), QStringLiteral("me")));
    }
    QVERIFY(next.waitForClient());
    QVERIFY(next.acceptRegistration(QStringLiteral("me")));
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isRegistered(), 5000);
    // Sent after whatever the window sent on registering, so once it arrives those JOIN and WATCH
    // lines are in lines() as well. Without it an empty list could just mean too early.
    probe->connection()->sendRaw(QStringLiteral("SENTINEL"));
    QVERIFY(next.waitForLine(QRegularExpression(QStringLiteral("^SENTINEL$"))));

    const QStringList sent = next.lines().filter(QRegularExpression(QStringLiteral("^(JOIN|WATCH) ")));
    // #auto is both open and on the autojoin list, yet is joined only once. Another server gets
    // nothing: its channels of the same name are different ones, and this connection was given no
    // autojoin list.
    if (sameServer)
        QCOMPARE(sent, (QStringList{"JOIN #auto", "JOIN #mine", "WATCH +bob"}));
    else
        QCOMPARE(sent, QStringList());
    // cleanup() hangs up only through server, and elsewhere is destroyed when this function
    // returns, so its link is ended here.
    elsewhere.hangUp(*probe->connection());
}

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included below
// it.
QTEST_MAIN(TestAddressing)
#include "tst_addressing.moc"
