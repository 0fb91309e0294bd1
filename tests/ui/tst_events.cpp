// IRC events as the window shows them, against real servers (ngircd and
// inspircd on loopback) with a second, scripted user; and the names-reply
// order against a loopback server that sends exactly the reply under test.

#include "FakeIrcServer.h"
#include "IrcServerFixture.h"
#include "Gestures.h"
#include "IrcTestClient.h"
#include "MainWindowProbe.h"
#include "PanelHarness.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drives a real MainWindow through its probe and compares tabs, rows and member lists with what
// IRC servers send. The tests with serverRows as data run once per real server: openWindow
// connects the window to the server of the current row and joinAs registers a scripted second user
// there. The table tests and a few others connect to a FakeIrcServer instead and send exact lines.
// The two real servers are started once and shared by the whole run, so names used on them are
// made distinct through unique(), while window and probe are built anew in a test and dropped by
// cleanup().
class TestEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Qt Test finds a test's data by the "_data" suffix, so each of these one-line functions makes
    // its test run twice, once per real server.
    void membershipRowsAndModel_data() { serverRows(); }
    void membershipRowsAndModel();
    void beingKickedForgetsTheChannel_data() { serverRows(); }
    void beingKickedForgetsTheChannel();
    void namesReplyOrder_data() { serverRows(); }
    void namesReplyOrder();
    void privateTabFollowsNickChange_data() { serverRows(); }
    void privateTabFollowsNickChange();
    void autojoinAfterRegistration_data() { serverRows(); }
    void autojoinAfterRegistration();
    void whoisBlockGoesToQueryingTab_data() { serverRows(); }
    void whoisBlockGoesToQueryingTab();
    // Without a data function there is no row to choose a server by, so this test names inspircd
    // itself and does without openWindow and joinAs, which would go to ngircd.
    void watchNoticesInPrivateTab();
    void refusedNickChangeKeepsNick_data() { serverRows(); }
    void refusedNickChangeKeepsNick();
    void longestMessageArrivesWhole_data() { serverRows(); }
    void longestMessageArrivesWhole();
    void disconnectResetsAwayState_data() { serverRows(); }
    void disconnectResetsAwayState();

    void namesSortTable_data();
    void namesSortTable();
    void memberEdits_data();
    void memberEdits();
    void rawLinesShownOnServerTab_data();
    void rawLinesShownOnServerTab();
    void whoisWithoutReplies();
    void ownNickChangeCallsNoAttention();
    void linesNamingNoChannelChangeNothing_data();
    void linesNamingNoChannelChangeNothing();

private:
    void serverRows();
    IrcServerFixture* fixture();
    // A new window, connected and registered as a fresh nick; false on failure.
    bool openWindow(const QString& channels = QString());
    bool joinAs(IrcTestClient& client, const QString& nick, const QString& channel = QString());
    bool waitForRow(const QString& tab, const QString& row, int timeoutMs = 5000);
    QString unique(const QString& base);

    // Filled by initTestCase and kept until the test object goes, so state on the servers carries
    // over from one test to the next.
    std::unique_ptr<IrcServerFixture> ngircd;
    std::unique_ptr<IrcServerFixture> inspircd;
    // The probe is built on *window and must not outlive it. Declared in this order, the probe is
    // also destroyed first when the object itself goes.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
    // The nick the window asked for in the running test on a real server; the tests with a
    // FakeIrcServer use the fixed nick "me".
    QString me;
    // Not reset between tests, which is what keeps the names from unique() distinct for a whole
    // run.
    int counter = 0;
};

void TestEvents::initTestCase()
{
    for (auto kind : {IrcServerFixture::Ngircd, IrcServerFixture::Inspircd}) {
        auto server = std::make_unique<IrcServerFixture>(kind);
        // QFAIL returns from this function, and Qt Test runs no test function after a failed
        // initTestCase. The tests can therefore use both server pointers without checking them for
        // null.
        if (!server->start())
            QFAIL(qPrintable(server->errorString()));
        (kind == IrcServerFixture::Ngircd ? ngircd : inspircd) = std::move(server);
    }
}

// Runs after every data row, also when a QVERIFY has left the test early, so no window and no
// connection reach the next row. The probe goes first because it refers to the window.
void TestEvents::cleanup()
{
    probe.reset();
    window.reset();
}

// The tag of each row matters: fixture() chooses the server by it. Renaming the "inspircd" row
// alone would send both rows to ngircd.
void TestEvents::serverRows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ngircd") << int(IrcServerFixture::Ngircd);
    QTest::newRow("inspircd") << int(IrcServerFixture::Inspircd);
}

IrcServerFixture* TestEvents::fixture()
{
    // Comparing with a QByteArray compares the text and not the pointers. It also copes with the
    // null tag of a test without data rows, which ends up at ngircd.
    const int kind = QTest::currentDataTag() == QByteArray("inspircd") ? IrcServerFixture::Inspircd
                                                                       : IrcServerFixture::Ngircd;
    return kind == IrcServerFixture::Inspircd ? inspircd.get() : ngircd.get();
}

QString TestEvents::unique(const QString& base)
{
    // One counter serves all bases. In a full run the first test starts with "me1", "#room2",
    // "alice3" and "Zed4", so a nick or channel still known to a server from an earlier test
    // cannot collide.
    return base + QString::number(++counter);
}

bool TestEvents::openWindow(const QString& channels)
{
    // Done before the window is built. autojoinAfterRegistration stores a channel list under the
    // same host and port, and a later window that found it would join channels its test does not
    // expect.
    MainWindowProbe::forgetStoredServers();
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();
    // Set before connectVia, which registers with it. Tests build their expected rows and member
    // lists from this value.
    me = unique(QStringLiteral("me"));
    // Set to any value, even an empty one, the variable prints each raw line the window receives,
    // for following a failure against a real server.
    if (qEnvironmentVariableIsSet("VELKORO_TRACE"))
        connect(probe->connection(), &IRCConnection::rawMessageReceived, this,
                [](const QString& line) { qDebug().noquote() << "<<" << line; });
    if (!probe->connectVia(fixture()->host(), fixture()->plainPort(), me, channels))
        return false;
    // qWaitFor runs the event loop, which the connection needs to make progress. If the time runs
    // out, the Server tab's rows go to the log, since the caller's QVERIFY only reports "false".
    const bool registered = QTest::qWaitFor([this] { return probe->connection()->isRegistered(); }, 10000);
    if (!registered)
        qWarning() << "not registered:" << probe->rows(QStringLiteral("Server"));
    return registered;
}

// Returns false as soon as one step fails. Without a channel the client is only registered, which
// is enough for private messages and for holding a nick.
bool TestEvents::joinAs(IrcTestClient& client, const QString& nick, const QString& channel)
{
    if (!client.connectTo(fixture()->host(), fixture()->plainPort()) || !client.registerNick(nick))
        return false;
    if (channel.isEmpty())
        return true;
    client.send(QStringLiteral("JOIN ") + channel);
    // Numeric 366 ends the names list, so the server has completed the join when it arrives. Nick
    // and channel are escaped because they go into a pattern, and the blank after the channel
    // keeps "#room2" from matching "#room21". waitFor gives a null string when no such line came.
    return !client.waitFor(QRegularExpression(QStringLiteral(" 366 %1 %2 ")
                                                  .arg(QRegularExpression::escape(nick),
                                                       QRegularExpression::escape(channel))))
                .isNull();
}

// The row must match whole, in the form "sender|text"; rows of the window itself have an empty
// sender and begin with "|". A row that is already there counts at once, so this cannot wait for a
// second copy of the same row.
bool TestEvents::waitForRow(const QString& tab, const QString& row, int timeoutMs)
{
    const bool found = QTest::qWaitFor([&] { return probe->rows(tab).contains(row); }, timeoutMs);
    if (!found)
        qWarning() << "missing row" << tab << row << "in" << probe->rows(tab);
    return found;
}

void TestEvents::membershipRowsAndModel()
{
    QVERIFY(openWindow());
    const QString room = unique(QStringLiteral("#room"));
    probe->type(QStringLiteral("/join ") + room);
    // The server makes the first one in a new channel its operator, hence the "@" before the
    // window's own nick. The /raw KICK further down depends on it.
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room), QStringList{QLatin1Char('@') + me}, 5000);
    QCOMPARE(probe->currentTab(), room);
    QCOMPARE(probe->rows(room).first(), me + QStringLiteral("|joined ") + room);
    QVERIFY(probe->isUserOperator(room));

    IrcTestClient other;
    const QString alice = unique(QStringLiteral("alice"));
    QVERIFY(joinAs(other, alice, room));
    QVERIFY(waitForRow(room, alice + QStringLiteral("|joined ") + room));
    // members() is the list kept for the channel and visibleUsers() the one on screen. Both are
    // checked after each change because they are not updated in the same way; memberEdits shows
    // where they differ.
    QCOMPARE(probe->members(room), (QStringList{QLatin1Char('@') + me, alice}));
    QCOMPARE(probe->visibleUsers().last(), alice);

    const QString renamed = unique(QStringLiteral("Zed"));
    other.send(QStringLiteral("NICK ") + renamed);
    // The row stands under the old nick and names the new one in its text.
    QVERIFY(waitForRow(room, alice + QStringLiteral("|is now known as ") + renamed));
    QCOMPARE(probe->members(room), (QStringList{QLatin1Char('@') + me, renamed}));
    QCOMPARE(probe->visibleUsers(), (QStringList{QLatin1Char('@') + me, renamed}));

    other.send(QStringLiteral("PART %1 :see you").arg(room));
    QVERIFY(waitForRow(room, renamed + QStringLiteral("|left %1 (see you)").arg(room)));
    QCOMPARE(probe->members(room), QStringList{QLatin1Char('@') + me});
    QCOMPARE(probe->visibleUsers(), QStringList{QLatin1Char('@') + me});

    other.send(QStringLiteral("JOIN ") + room);
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room).size(), 2, 5000);
    // The kick is sent as a raw line by the window's own user, so this covers the operator's side;
    // beingKickedForgetsTheChannel covers the other.
    probe->type(QStringLiteral("/raw KICK %1 %2 :out").arg(room, renamed));
    QVERIFY(waitForRow(room, renamed + QStringLiteral("|was kicked by %1 (out)").arg(me)));
    QCOMPARE(probe->members(room), QStringList{QLatin1Char('@') + me});

    other.send(QStringLiteral("JOIN ") + room);
    // Waits for the member count and not for a row: the "joined" row of the first return has the
    // same text and would satisfy waitForRow before this second return has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room).size(), 2, 5000);
    other.quit(QStringLiteral("gone"));
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room), QStringList{QLatin1Char('@') + me}, 5000);
    const QString quitRow = probe->rows(room).last();
    // The reason is only looked for within the row, so words a server puts around "gone" do not
    // matter.
    QVERIFY2(quitRow.startsWith(renamed + QStringLiteral("|quit (")) && quitRow.contains(QLatin1String("gone")),
             qPrintable(quitRow));
    QCOMPARE(probe->visibleUsers(), QStringList{QLatin1Char('@') + me});
}

void TestEvents::beingKickedForgetsTheChannel()
{
    QVERIFY(openWindow());
    const QString room = unique(QStringLiteral("#kick"));
    IrcTestClient op;
    const QString opNick = unique(QStringLiteral("op"));
    QVERIFY(joinAs(op, opNick, room));

    // The join brings a names reply, and the NAMES the client sends on its own join another.
    QSignalSpy namesDone(probe->connection(), &IRCConnection::namesListFinished);
    probe->type(QStringLiteral("/join ") + room);
    // Both replies have to be in before the kick. A names reply handled after it could build the
    // member list again and spoil the checks below.
    QTRY_COMPARE_WITH_TIMEOUT(namesDone.size(), 2, 5000);
    // The other user came first and holds the operator mode, so the window's user is a plain
    // member here and may be kicked.
    QCOMPARE(probe->members(room), (QStringList{QLatin1Char('@') + opNick, me}));
    QVERIFY(!probe->isUserOperator(room));
    QCOMPARE(probe->visibleUsers().size(), 2);

    op.send(QStringLiteral("KICK %1 %2 :bye").arg(room, me));
    QVERIFY(waitForRow(room, me + QStringLiteral("|was kicked by %1 (bye)").arg(opNick)));
    // The member list is forgotten altogether, yet the tab stays so that the row telling of the
    // kick can still be read.
    QVERIFY(!probe->hasMembers(room));
    QVERIFY(probe->hasTab(room));
    QCOMPARE(probe->visibleUsers(), QStringList());
    QVERIFY(!probe->isUserOperator(room));
}

void TestEvents::namesReplyOrder()
{
    QVERIFY(openWindow());
    const QString room = unique(QStringLiteral("#names"));
    probe->type(QStringLiteral("/join ") + room);
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room).size(), 1, 5000);

    IrcTestClient bob, carol, alice;
    // The nicks take the window's own unique nick as their ending, for example "bobme9", so they
    // are unique too. Bob joins before alice, which makes the join order differ from the expected
    // one.
    QVERIFY(joinAs(bob, QStringLiteral("bob") + me, room));
    QVERIFY(joinAs(carol, QStringLiteral("Carol") + me, room));
    QVERIFY(joinAs(alice, QStringLiteral("alice") + me, room));
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room).size(), 4, 5000);

    probe->type(QStringLiteral("/raw MODE %1 +v Carol%2").arg(room, me));
    // Carol seeing the MODE line shows that the server has given the voice, so the NAMES asked for
    // next must report "+Carol".
    QVERIFY(!carol.waitFor(QRegularExpression(QStringLiteral(" MODE \\S+ \\+v "))).isNull());
    probe->type(QStringLiteral("/raw NAMES ") + room);
    // The mode decides first, "@" before "+" before none, and the nick only within the same mode:
    // that puts voiced Carol ahead of alice and bob.
    const QStringList expected{QLatin1Char('@') + me, QStringLiteral("+Carol") + me,
                               QStringLiteral("alice") + me, QStringLiteral("bob") + me};
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room), expected, 5000);
    QCOMPARE(probe->visibleUsers(), expected);
}

void TestEvents::privateTabFollowsNickChange()
{
    QVERIFY(openWindow());
    // A nick change reaches only those who share a channel.
    const QString room = unique(QStringLiteral("#pm"));
    probe->type(QStringLiteral("/join ") + room);
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasMembers(room), 5000);
    IrcTestClient other;
    const QString alice = unique(QStringLiteral("alice"));
    QVERIFY(joinAs(other, alice, room));
    // A message to the window's own nick opens a private tab named after the sender, the tab this
    // test then follows.
    other.send(QStringLiteral("PRIVMSG %1 :hello").arg(me));
    QVERIFY(waitForRow(alice, alice + QStringLiteral("|hello")));
    // Made current so that the test also sees whether the user stays on the tab while it is
    // renamed.
    probe->makeCurrent(alice);
    QCOMPARE(probe->currentTab(), alice);

    const QString renamed = unique(QStringLiteral("alicia"));
    other.send(QStringLiteral("NICK ") + renamed);
    QVERIFY(waitForRow(renamed, alice + QStringLiteral("|is now known as ") + renamed));
    QVERIFY(!probe->hasTab(alice));
    QCOMPARE(probe->tabWidget()->tabText(probe->tabIndex(renamed)), renamed);
    QCOMPARE(probe->currentTab(), renamed);
    // The first message is still the first row, so the tab was renamed and not replaced by a new
    // one.
    QCOMPARE(probe->rows(renamed).first(), alice + QStringLiteral("|hello"));

    // Plain text typed in the tab goes to its partner. That it arrives under the new nick shows
    // that the target changed along with the label.
    probe->type(QStringLiteral("still there?"));
    QVERIFY(!other.waitFor(QRegularExpression(QStringLiteral("PRIVMSG %1 :still there\\?").arg(renamed))).isNull());
}

void TestEvents::autojoinAfterRegistration()
{
    const QString first = unique(QStringLiteral("#auto"));
    const QString second = unique(QStringLiteral("#auto"));
    // The blank after the comma must not become part of the second channel's name; the rows
    // expected below have none.
    QVERIFY(openWindow(first + QStringLiteral(", ") + second));
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|*** Autojoining ") + first));
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|*** Autojoining ") + second));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasMembers(first) && probe->hasMembers(second), 5000);

    // A list stored for the server replaces the window's own at the next
    // registration; entries without "#" are skipped.
    const QString id = probe->currentServerId();
    QCOMPARE(id, QStringLiteral("%1_%2").arg(fixture()->host()).arg(fixture()->plainPort()));
    const QString a = unique(QStringLiteral("#stored")), c = unique(QStringLiteral("#stored"));
    const QStringList stored{a, QStringLiteral("plain"), c};
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect"))); // saves the profile now, connects again after a second
    // Written after Reconnect has been triggered, because the profile saved by it could overwrite
    // the list, and before the delayed connection registers and reads it.
    QSettings().setValue(QStringLiteral("servers/%1/autojoin").arg(id), stored);

    // The wait is longer than usual because the reconnect itself starts late. The last channel of
    // the list is awaited, so the row of the first must be there by then.
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|*** Autojoining ") + c, 10000));
    const QStringList serverRows = probe->rows(QStringLiteral("Server"));
    const qsizetype rowA = serverRows.lastIndexOf(QStringLiteral("|*** Autojoining ") + a);
    // lastIndexOf gives -1 for a missing row, which would also be smaller than the other index, so
    // presence is checked before order.
    QVERIFY(rowA >= 0 && rowA < serverRows.lastIndexOf(QStringLiteral("|*** Autojoining ") + c));
    QVERIFY(!serverRows.contains(QStringLiteral("|*** Autojoining plain")));
    // The stored list is kept as it is, "plain" included; entries without "#" are passed over only
    // when joining.
    QCOMPARE(probe->favoriteChannels(), stored);
    QCOMPARE(probe->connection()->serverConfig().autojoinChannels, stored);
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasMembers(a) && probe->hasMembers(c), 5000);
}

void TestEvents::whoisBlockGoesToQueryingTab()
{
    QVERIFY(openWindow());
    const QString room = unique(QStringLiteral("#who"));
    IrcTestClient other;
    const QString alice = unique(QStringLiteral("alice"));
    QVERIFY(joinAs(other, alice, room));
    // The other user becomes an IRC operator and then goes away so that the WHOIS answer carries
    // those two optional parts as well. Each step waits for the server's numeric, otherwise the
    // query could come too early.
    other.send(fixture()->operCommand());
    QVERIFY(!other.waitFor(QRegularExpression(QStringLiteral(" 381 "))).isNull());
    other.send(QStringLiteral("AWAY :out for lunch"));
    QVERIFY(!other.waitFor(QRegularExpression(QStringLiteral(" 306 "))).isNull());

    probe->type(QStringLiteral("/join ") + room);
    QTRY_COMPARE_WITH_TIMEOUT(probe->members(room).size(), 2, 5000);
    // Rows up to here belong to the join; the WHOIS block is what follows them.
    const int before = int(probe->rows(room).size());
    probe->type(QStringLiteral("/whois ") + alice);

    QTRY_COMPARE_WITH_TIMEOUT(probe->rows(room).size() - before, 6, 5000);
    const QStringList block = probe->rows(room).mid(before);
    // The block has a fixed order. Only beginnings are compared, since host, idle time and sign-on
    // time vary from run to run.
    const QStringList starts{
        QStringLiteral("|*** WHOIS %1: ").arg(alice),
        QStringLiteral("|*** %1 is an IRC operator").arg(alice),
        QStringLiteral("|*** %1 is using %2 (").arg(alice, fixture()->serverName()),
        QStringLiteral("|*** %1 idle ").arg(alice),
        QStringLiteral("|*** %1 on channels: ").arg(alice),
        QStringLiteral("|*** %1 is away: out for lunch").arg(alice),
    };
    for (int i = 0; i < starts.size(); ++i)
        QVERIFY2(block.at(i).startsWith(starts.at(i)), qPrintable(block.at(i)));
    QVERIFY(block.at(4).contains(room));
    // Asking about someone must not open a private tab with them.
    QVERIFY(!probe->hasTab(alice));
}

void TestEvents::watchNoticesInPrivateTab()
{
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();
    me = unique(QStringLiteral("me"));
    QVERIFY(probe->connectVia(inspircd->host(), inspircd->plainPort(), me));
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isRegistered(), 10000);

    const QString room = unique(QStringLiteral("#watch"));
    probe->type(QStringLiteral("/join ") + room);
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasMembers(room), 5000);

    const QString partner = unique(QStringLiteral("Partner"));
    const QString online = partner + QStringLiteral("|is back online");
    {
        IrcTestClient first;
        QVERIFY(first.connectTo(inspircd->host(), inspircd->plainPort()) && first.registerNick(partner));
        first.send(QStringLiteral("PRIVMSG %1 :hi").arg(me));
        QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(partner), 5000);
        // Watched nicks are kept in lower case, so "Partner" has to be looked up that way.
        QTRY_VERIFY_WITH_TIMEOUT(probe->watchedNicks().contains(partner.toLower()), 5000);
        // The server's answer to the WATCH (the partner is online): it
        // watches before the partner leaves.
        QVERIFY(waitForRow(partner, online));
        first.quit(QStringLiteral("later"));
        // The partner shares no channel with the window, so the server sends it no QUIT line. The
        // row comes from the WATCH notice, which is why it says "WATCH" and not "later".
        QVERIFY(waitForRow(partner, partner + QStringLiteral("|quit (WATCH)")));
    }

    IrcTestClient again;
    // The partner returns under the same nick in lower case. The notice still has to land in the
    // old tab and show the nick as that tab spells it.
    QVERIFY(again.connectTo(inspircd->host(), inspircd->plainPort())
            && again.registerNick(partner.toLower()));
    again.send(QStringLiteral("JOIN ") + room);
    // The first "is back online" row came from the answer to the WATCH, so the return makes it
    // two. waitForRow would be content with the old one.
    QTRY_COMPARE_WITH_TIMEOUT(probe->rows(partner).count(online), 2, 5000);
    QCOMPARE(probe->rows(partner).constLast(), online);
}

// The nick stays as it was, the refusal is shown where the user is, and the
// one who holds the nick counts as someone else.
void TestEvents::refusedNickChangeKeepsNick()
{
    const QString room = unique(QStringLiteral("#taken"));
    QVERIFY(openWindow(room));
    // The refusal goes to the tab the user is on, so the channel must be in front before /nick is
    // typed.
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), room, 5000);
    IrcTestClient owner;
    const QString alice = unique(QStringLiteral("alice"));
    QVERIFY(joinAs(owner, alice));

    probe->type(QStringLiteral("/nick ") + alice);
    const QString refused = QStringLiteral("|*** Cannot change nickname to %1: ").arg(alice);
    // Each server words its reason differently. The test only asks that some text follows the
    // fixed beginning.
    QVERIFY(QTest::qWaitFor([&] {
        const QStringList rows = probe->rows(room);
        return !rows.isEmpty() && rows.last().startsWith(refused) && rows.last().size() > refused.size();
    }, 5000));
    QCOMPARE(probe->connection()->currentNick(), me);
    QCOMPARE(probe->pendingNewNick(), QString());

    // Had the window taken the refused nick for its own, this message would count as its own and
    // the tab would not be highlighted.
    owner.send(QStringLiteral("PRIVMSG %1 :it is mine").arg(me));
    QVERIFY(waitForRow(alice, alice + QStringLiteral("|it is mine")));
    QVERIFY(probe->tab(alice).highlighted);
    QCOMPARE(probe->currentTab(), room);
    QCOMPARE(probe->connectionState()->text(),
             QStringLiteral("Connected to %1 as %2").arg(fixture()->host(), me));
}

// A line too long for the server made it drop the link; the window keeps
// such a message back, and the longest it does send arrives whole.
void TestEvents::longestMessageArrivesWhole()
{
    QVERIFY(openWindow());
    IrcTestClient other;
    const QString alice = unique(QStringLiteral("alice"));
    QVERIFY(joinAs(other, alice));
    probe->type(QStringLiteral("/msg %1 hello").arg(alice));
    QVERIFY(!other.waitFor(QRegularExpression(QStringLiteral(" PRIVMSG %1 :hello$").arg(alice))).isNull());
    probe->makeCurrent(alice);

    // An IRC line holds at most 512 bytes with its ending, so 700 characters cannot fit whatever
    // the prefix. The refusal is read without waiting: it must be there as soon as the text has
    // been typed.
    probe->type(QString(700, QLatin1Char('x')));
    static const QRegularExpression refusal(
        QStringLiteral("^\\|\\*\\*\\* Message not sent: it is \\d+ bytes too long for the server \\(at most (\\d+) bytes\\)\\.$"));
    const QRegularExpressionMatch row = refusal.match(probe->rows(alice).last());
    QVERIFY2(row.hasMatch(), qPrintable(probe->rows(alice).last()));
    // The limit is taken from the refusal itself, because the room left for text depends on the
    // nicks and on what else the line carries.
    const int room = row.captured(1).toInt();
    QVERIFY(room > 300);

    // Two-byte characters, so that a count of characters would let more through.
    QString longest = QString(room / 2 - 1, QChar(0xE9)) + QStringLiteral("end");
    // The text starts at the limit or one byte over it. With room 400 it is 199 * 2 + 3 = 401
    // bytes and loses one character; with 401 it is 401 bytes and loses none. Only the plain
    // letters at the end are cut, so characters and bytes count the same here.
    longest.chop(longest.toUtf8().size() - room);
    QCOMPARE(longest.toUtf8().size(), room);
    probe->inputLine()->clear();
    probe->type(longest + QStringLiteral("!"));
    QVERIFY(probe->rows(alice).last().startsWith(QStringLiteral("|*** Message not sent: it is 1 byte too long")));
    probe->type(longest);
    const QString arrived = other.waitFor(QRegularExpression(QStringLiteral(" PRIVMSG %1 :").arg(alice)));
    QVERIFY2(!arrived.isNull(), qPrintable(probe->rows(QStringLiteral("Server")).join(QLatin1Char('\n'))));
    // Takes everything after the first " :", which is the message text; the colon that opens the
    // line has no blank before it.
    QCOMPARE(arrived.section(QStringLiteral(" :"), 1), longest);
    QVERIFY(!other.hasLine(QRegularExpression(QStringLiteral("end!$"))));

    // Proves that the link survived the longest message, in both directions of the check: the
    // other user gets the text and the window reports no disconnect.
    probe->type(QStringLiteral("still here"));
    QVERIFY(!other.waitFor(QRegularExpression(QStringLiteral(" PRIVMSG %1 :still here$").arg(alice))).isNull());
    QVERIFY(probe->connection()->isConnected());
    QVERIFY(!probe->rows(QStringLiteral("Server")).contains(QStringLiteral("|*** Disconnected.")));
}

void TestEvents::disconnectResetsAwayState()
{
    QVERIFY(openWindow());
    probe->type(QStringLiteral("/away brb"));
    probe->setPendingNewNick(QStringLiteral("asked")); // asked for, not yet answered
    probe->type(QStringLiteral("/away still"));
    QVERIFY(probe->awayActive());

    // The QUIT goes out as a raw line and the server closes the link. The state has to be reset by
    // the end of the connection, not by the Disconnect entry of the menu.
    probe->type(QStringLiteral("/raw QUIT :done"));
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|*** Disconnected.")));
    QVERIFY(!probe->awayActive());
    QCOMPARE(probe->awayMessage(), QString());
    QCOMPARE(probe->awayAction()->text(), QStringLiteral("Marked Away..."));
    QCOMPARE(probe->pendingNewNick(), QString());
    // Watched nicks, the pending nick and the user list belong to the old connection as well and
    // would be wrong on the next one.
    QVERIFY(probe->watchedNicks().isEmpty());
    QCOMPARE(probe->visibleUsers(), QStringList());
}

// --- exact replies from a loopback server ---------------------------------

void TestEvents::namesSortTable_data()
{
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("expected");

    // The two replies form one list, sorted only as a whole: "~zed" from the second line comes
    // first. "@Alice" and "alice" both stay, as entries with different modes.
    QTest::newRow("prefix order, then nick ignoring case")
        << QStringList{"bob +carol @Alice", "~zed %dan alice"}
        << QStringList{"~zed", "@Alice", "%dan", "+carol", "alice", "bob"};
    QTest::newRow("every prefix") << QStringList{"+v %h @o &a ~q n"}
                                  << QStringList{"~q", "&a", "@o", "%h", "+v", "n"};
    // The end of the list alone leaves a channel that is known but has no members. The window's
    // own JOIN adds no entry either.
    QTest::newRow("no reply lines") << QStringList{} << QStringList{};
}

void TestEvents::namesSortTable()
{
    QFETCH(QStringList, replies);
    QFETCH(QStringList, expected);

    FakeIrcServer server;
    QVERIFY(server.listen());
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    QVERIFY(probe->connectVia(server.host(), server.port(), QStringLiteral("me")));
    QVERIFY(server.waitForClient());
    QVERIFY(server.acceptRegistration(QStringLiteral("me")));
    server.sendLine(QStringLiteral(":me!u@h JOIN #s"));
    // Each entry becomes a 353 line of its own; the 366 after the loop closes the list, also when
    // there was no 353 at all.
    for (const QString& reply : replies)
        server.sendLine(QStringLiteral(":srv 353 me = #s :") + reply);
    server.sendLine(QStringLiteral(":srv 366 me #s :End of /NAMES list."));
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasMembers(QStringLiteral("#s")), 5000);
    QCOMPARE(probe->members(QStringLiteral("#s")), expected);
    QCOMPARE(probe->visibleUsers(), expected);
    // The server is a local and goes when this function returns, before cleanup() drops the
    // window, so the link is ended here while both sides still exist.
    QVERIFY(server.hangUp(*probe->connection()));
}

// Each row gives the names reply, the lines sent after it, and then the channel's kept list, the
// list on screen and whether the window's user counts as operator. The kept list is sorted anew on
// a join, while the list on screen only gets the newcomer at its end.
void TestEvents::memberEdits_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("model");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<bool>("op");

    // Sorting as text goes by character code: "+" comes before "@" and both before letters, so
    // "+carol" leads the kept list although the screen still shows "@me" first.
    QTest::newRow("join sorts the whole list as text")
        << "@me bob +carol" << QStringList{":alice!a@h JOIN #s"}
        << QStringList{"+carol", "@me", "alice", "bob"} << QStringList{"@me", "+carol", "bob", "alice"} << true;
    // "BOB" matches "bob" in the kept list and is not added there, yet the screen gets a second
    // item.
    QTest::newRow("join of a nick present in other case")
        << "me bob" << QStringList{":x!a@h JOIN #s", ":BOB!b@h JOIN #s"}
        << QStringList{"bob", "me", "x"} << QStringList{"bob", "me", "x", "BOB"} << false;
    QTest::newRow("nick keeps mode and place, item moves to the end")
        << "@bob amy me" << QStringList{":bob!b@h NICK :robert"}
        << QStringList{"@robert", "amy", "me"} << QStringList{"amy", "me", "@robert"} << false;
    // Both "+dan" and "dan" fit the old nick. The bare entry is renamed and the voiced one stays
    // untouched.
    QTest::newRow("nick prefers the entry without mode")
        << "+dan dan me" << QStringList{":dan!d@h NICK :dave"}
        << QStringList{"+dan", "dave", "me"} << QStringList{"+dan", "me", "dave"} << false;
    // After the names reply the order is "@al", "%me", "+al", "al". The first entry that is "al"
    // without its mode is "@al", so that one goes. "%me" counts as operator.
    QTest::newRow("part takes the first bare match")
        << "@al +al al %me" << QStringList{":al!a@h PART #s :x"}
        << QStringList{"%me", "+al", "al"} << QStringList{"%me", "+al", "al"} << true;
    QTest::newRow("part and quit of moded members after a join")
        << "@op +v1 plain me" << QStringList{":j!j@h JOIN #s", ":v1!v@h PART #s", ":op!o@h QUIT :bye"}
        << QStringList{"j", "me", "plain"} << QStringList{"me", "plain", "j"} << false;
    // The kept list runs "@me b c", then "@me z c" as the new nick takes the old place, then "@me
    // a c z", because the next join sorts it again.
    QTest::newRow("join after a nick change sorts again")
        << "@me c" << QStringList{":b!b@h JOIN #s", ":b!b@h NICK :z", ":a!a@h JOIN #s"}
        << QStringList{"@me", "a", "c", "z"} << QStringList{"@me", "c", "z", "a"} << true;
    // Leaving or quitting under a nick the channel does not hold must change nothing.
    QTest::newRow("kick and unknown nicks")
        << "@me x y" << QStringList{":me!u@h KICK #s x :out", ":ghost!g@h PART #s", ":nobody!n@h QUIT :q"}
        << QStringList{"@me", "y"} << QStringList{"@me", "y"} << true;
    QTest::newRow("voice is no operator") << "+me x" << QStringList{":y!y@h JOIN #s"}
                                          << QStringList{"+me", "x", "y"} << QStringList{"+me", "x", "y"} << false;
}

void TestEvents::memberEdits()
{
    QFETCH(QString, names);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, model);
    QFETCH(QStringList, visible);
    QFETCH(bool, op);

    FakeIrcServer server;
    QVERIFY(server.listen());
    MainWindowProbe::forgetStoredServers();
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    QVERIFY(probe->connectVia(server.host(), server.port(), QStringLiteral("me")));
    QVERIFY(server.waitForClient());
    QVERIFY(server.acceptRegistration(QStringLiteral("me")));
    server.sendLine(QStringLiteral(":me!u@h JOIN #s"));
    server.sendLine(QStringLiteral(":srv 353 me = #s :") + names);
    server.sendLine(QStringLiteral(":srv 366 me #s :End of /NAMES list."));
    for (const QString& line : lines)
        server.sendLine(line);
    // A line without prefix is shown on the Server tab. Lines are handled in the order they were
    // sent, so once its row is there all edits before it have been applied.
    server.sendLine(QStringLiteral("END"));
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|<< END")));
    QCOMPARE(probe->currentTab(), QStringLiteral("#s"));
    QCOMPARE(probe->members(QStringLiteral("#s")), model);
    QCOMPARE(probe->visibleUsers(), visible);
    QCOMPARE(probe->isUserOperator(QStringLiteral("#s")), op);
    QVERIFY(server.hangUp(*probe->connection()));
}

// Raw lines appear on the Server tab when they have no prefix or are a server's notice; those from
// a user and numerics do not.
void TestEvents::rawLinesShownOnServerTab_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("shown");
    QTest::newRow("user line") << QStringLiteral(":bob!b@h NOTICE me :x") << false;
    QTest::newRow("numeric") << QStringLiteral(":srv 372 me :- motd") << false;
    QTest::newRow("unprefixed") << QStringLiteral("ERROR :Closing link") << true;
    QTest::newRow("server notice") << QStringLiteral(":srv NOTICE me :hello") << true;
}

void TestEvents::rawLinesShownOnServerTab()
{
    QFETCH(QString, line);
    QFETCH(bool, shown);

    FakeIrcServer server;
    QVERIFY(server.listen());
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    QVERIFY(probe->connectVia(server.host(), server.port(), QStringLiteral("me")));
    QVERIFY(server.waitForClient());
    QVERIFY(server.acceptRegistration(QStringLiteral("me")));
    server.sendLine(line);
    // Needed for the rows that expect nothing: without a later line to wait for, the tab would be
    // read before the line under test had arrived.
    server.sendLine(QStringLiteral("END"));
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|<< END")));
    QCOMPARE(probe->rows(QStringLiteral("Server")).contains(QStringLiteral("|<< ") + line), shown);
    QVERIFY(server.hangUp(*probe->connection()));
}

void TestEvents::whoisWithoutReplies()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    QVERIFY(probe->connectVia(server.host(), server.port(), QStringLiteral("me")));
    QVERIFY(server.waitForClient());
    QVERIFY(server.acceptRegistration(QStringLiteral("me")));
    server.sendLine(QStringLiteral(":me!u@h JOIN #q"));
    // The answer goes to the tab the query was typed in, so #q has to be in front first.
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), QStringLiteral("#q"), 5000);
    probe->type(QStringLiteral("/whois ghost"));
    QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^WHOIS ghost$"))));

    // Interleaved queries, one with a reset by a second user reply, one empty.
    server.sendLine(QStringLiteral(":srv 311 me bob b1 h1 * :Bob One"));
    // Belongs to bob's first user reply. The second 311 for him starts his block afresh, so the
    // expected rows have no operator line and show b2@h2.
    server.sendLine(QStringLiteral(":srv 313 me bob :is an IRC operator"));
    server.sendLine(QStringLiteral(":srv 311 me amy a h * :Amy"));
    server.sendLine(QStringLiteral(":srv 311 me bob b2 h2 * :Bob Two"));
    server.sendLine(QStringLiteral(":srv 317 me amy 0 1700000000 :seconds idle"));
    // A block is written when its 318 arrives. Amy's ends first and so comes before bob's,
    // although his was begun earlier.
    server.sendLine(QStringLiteral(":srv 318 me amy :End of WHOIS list."));
    server.sendLine(QStringLiteral(":srv 318 me bob :End of WHOIS list."));
    server.sendLine(QStringLiteral(":srv 401 me ghost :No such nick"));
    server.sendLine(QStringLiteral(":srv 318 me ghost :End of WHOIS list."));

    // Parts that were never sent leave out their row, except for user and server: with no 312 the
    // server row has empty fields, and ghost, who got no 311, has an empty user row too.
    const QStringList expected{
        QStringLiteral("|*** WHOIS amy: a@h (Amy)"),
        QStringLiteral("|*** amy is using  ()"),
        QStringLiteral("|*** amy idle 0s, signed on 1700000000"),
        QStringLiteral("|*** WHOIS bob: b2@h2 (Bob Two)"),
        QStringLiteral("|*** bob is using  ()"),
        QStringLiteral("|*** WHOIS ghost: @ ()"),
        QStringLiteral("|*** ghost is using  ()"),
    };
    // One row more than expected, because the tab begins with the window's own join; mid(1) leaves
    // that row out.
    QTRY_VERIFY_WITH_TIMEOUT(probe->rows(QStringLiteral("#q")).size() >= expected.size() + 1, 5000);
    QCOMPARE(probe->rows(QStringLiteral("#q")).mid(1), expected);
    QVERIFY(server.hangUp(*probe->connection()));
}

void TestEvents::ownNickChangeCallsNoAttention()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    MainWindowProbe::forgetStoredServers();
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    QVERIFY(probe->connectVia(server.host(), server.port(), QStringLiteral("me")));
    QVERIFY(server.waitForClient());
    QVERIFY(server.acceptRegistration(QStringLiteral("me")));
    for (const char* channel : {"#a", "#b"}) {
        server.sendLine(QStringLiteral(":me!u@h JOIN %1").arg(QLatin1String(channel)));
        server.sendLine(QStringLiteral(":srv 353 me = %1 :me bob").arg(QLatin1String(channel)));
        server.sendLine(QStringLiteral(":srv 366 me %1 :End of /NAMES list.").arg(QLatin1String(channel)));
    }
    server.sendLine(QStringLiteral("END"));
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|<< END")));
    // With #a in front, #b is in the background, where a highlight can be seen.
    probe->makeCurrent(QStringLiteral("#a"));

    // The rename row in #b contains "neo", by then the user's own nick. That must not be taken for
    // a mention.
    server.sendLine(QStringLiteral(":me!u@h NICK :neo"));
    server.sendLine(QStringLiteral(":bob!b@h PRIVMSG #a :hi"));
    QVERIFY(waitForRow(QStringLiteral("#b"), QStringLiteral("me|is now known as neo")));
    QVERIFY(!probe->tab(QStringLiteral("#b")).highlighted);

    // A mention of the new nick by someone else still calls.
    server.sendLine(QStringLiteral(":bob!b@h PRIVMSG #b :neo: hello"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->tab(QStringLiteral("#b")).highlighted, 5000);
    QVERIFY(server.hangUp(*probe->connection()));
}

void TestEvents::linesNamingNoChannelChangeNothing_data()
{
    QTest::addColumn<QStringList>("lines");
    const auto l = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out << QString::fromLatin1(item);
        return out;
    };
    QTest::newRow("join without channel") << l({":x!y@z JOIN"});
    // Here the channel is present but empty, unlike the row above, where the parameter is missing
    // altogether.
    QTest::newRow("join of an empty channel") << l({":x!y@z JOIN :"});
    // After the colon a parameter keeps its blanks, so the name is " Server". It differs from the
    // tab "Server" by the blank alone and must not open one that looks the same.
    QTest::newRow("join of a name with a space") << l({":x!y@z JOIN : Server", ":x!y@z JOIN : List"});
    QTest::newRow("own join without channel") << l({":me!u@h JOIN"});
    QTest::newRow("part without channel") << l({":bob!b@h PART"});
    // The double blank leaves the channel's place empty while bob stays where the kicked nick
    // belongs.
    QTest::newRow("kick from no channel") << l({":me!u@h KICK  bob :out"});
    QTest::newRow("names of no channel") << l({":srv 353 me =  :a b", ":srv 366 me  :End of /NAMES list."});
    QTest::newRow("end of names without channel") << l({":srv 366 me"});
    QTest::newRow("topic of no channel") << l({":srv 332 me  :spoof"});
    QTest::newRow("message without sender") << l({"PRIVMSG me :hi"});
    QTest::newRow("nick change to no nick") << l({":bob!b@h NICK"});
}

// A line that names no channel (or no nick) opens no tab and changes no
// member list, topic or tab.
void TestEvents::linesNamingNoChannelChangeNothing()
{
    QFETCH(QStringList, lines);

    PanelHarness h;
    QVERIFY(h.start(QStringLiteral("me")));
    MainWindowProbe& p = h.probe();
    QVERIFY(h.joinWithNames(QStringLiteral("#s"), QStringLiteral("me bob")));
    h.server.sendLine(QStringLiteral(":bob!b@h PRIVMSG me :hello"));
    // Both the private tab and the member list must be there before the state is noted, or their
    // own late arrival would look like a change.
    QTRY_VERIFY_WITH_TIMEOUT(p.rows(QStringLiteral("bob")).size() == 1 && !p.members(QStringLiteral("#s")).isEmpty(), 5000);
    const QStringList tabsBefore = p.tabTexts();
    const QStringList channelRows = p.rows(QStringLiteral("#s"));
    const QStringList privateRows = p.rows(QStringLiteral("bob"));
    const QStringList members = p.members(QStringLiteral("#s"));

    for (const QString& line : lines)
        h.server.sendLine(line);
    h.server.sendLine(QStringLiteral("END"));
    // Nothing is expected to happen, so only the row of a line sent afterwards shows that the
    // lines under test have been handled.
    QTRY_VERIFY_WITH_TIMEOUT(p.rows(QStringLiteral("Server")).contains(QStringLiteral("|<< END")), 5000);

    QCOMPARE(p.tabTexts(), tabsBefore);
    QCOMPARE(p.tabNames(), (QStringList{"#s", "Server", "bob"}));
    QCOMPARE(p.rows(QStringLiteral("#s")), channelRows);
    QCOMPARE(p.rows(QStringLiteral("bob")), privateRows);
    QCOMPARE(p.members(QStringLiteral("#s")), members);
    // An empty name must not have become a channel of its own, which no tab would show.
    QVERIFY(!p.hasMembers(QString()));
    QVERIFY(p.channelTopic(QString()).isEmpty());
    // A row from a user has the nick before the "|", so a message without sender or a misplaced
    // event would be noticed here.
    for (const QString& row : p.rows(QStringLiteral("Server")))
        QVERIFY2(row.startsWith(QLatin1String("|")), qPrintable(row)); // no row from a user
}

QTEST_MAIN(TestEvents)
#include "tst_events.moc"
