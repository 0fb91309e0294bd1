// Nickname fallback: during registration each refusal of the nick moves to
// the next candidate of the list built at connect time; after it, a refused
// change leaves the nick as it is and is reported.
#include "EngineEventLog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"

#include <QtTest>

using NickAt = QMap<int, QString>; // index of the NICK line -> nick

// The fake server plays the refusing side. Tests that must show that nothing more was sent write a
// MARK line afterwards: TCP keeps order, so whatever the engine sent earlier stands before it.
class TestNick : public QObject
{
    Q_OBJECT

private slots:
    void candidates_data();
    void candidates();
    void allNicknamesInUse();
    void refusals_data();
    void refusals();

private:
    // NICK lines the engine sends in answer to `refusals` 433 replies.
    static QStringList nicksAfterRefusals(FakeIrcServer& server, int refusals);
};

// All refusals go out in one write, so the engine has to answer each line of a burst separately
// and in order. The result holds what arrived, with the first five characters cut off each line;
// the lines are taken to be NICK lines.
QStringList TestNick::nicksAfterRefusals(FakeIrcServer& server, int refusals)
{
    // Removes the NICK and USER lines of the connect, which would otherwise count as answers.
    server.clearLines();
    QByteArray burst;
    // The replies name "x" and not the nick last tried: the engine moves along its own list
    // whatever nick the reply names.
    for (int i = 0; i < refusals; ++i)
        burst += ":srv 433 * x :Nickname is already in use\r\n";
    server.sendRaw(burst);
    (void)server.waitForLineCount(refusals);
    QStringList nicks;
    for (const QString& line : server.lines())
        nicks << line.mid(QStringLiteral("NICK ").size());
    return nicks;
}

void TestNick::candidates_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("alt");
    QTest::addColumn<int>("refusals");
    // Holds just the positions worth checking; the others are covered by the count and length
    // checks in candidates().
    QTest::addColumn<NickAt>("expected");

    using M = NickAt;
    // The configured alternative comes first, then the nick with "_", then with "_1".
    QTest::newRow("with alternative") << "bob" << "bobby" << 3 << M{{0, "bobby"}, {1, "bob_"}, {2, "bob_1"}};
    // An alternative equal to the nick is left out, since that nick has just been refused.
    QTest::newRow("alternative equal to nick") << "bob" << "bob" << 2 << M{{0, "bob_"}, {1, "bob_1"}};
    // From number 10 on there are two underscores: index 9 is "bob_9", index 10 is "bob__10".
    QTest::newRow("no alternative") << "bob" << "" << 12
                                    << M{{0, "bob_"}, {9, "bob_9"}, {10, "bob__10"}, {11, "bob__11"}};
    // Duplicates are found by exact comparison, so "Bob" is still tried after "bob".
    QTest::newRow("alternative differing in case") << "bob" << "Bob" << 1 << M{{0, "Bob"}};

    // Generated candidates are cut to 30 characters by shortening the base, not the suffix: 29 +
    // "_", 28 + "_1", 26 + "__10". The suffix has to stay whole, or the candidates would no longer
    // differ.
    const QString forty = QStringLiteral("abcdefghij").repeated(4);
    QTest::newRow("40-character nick")
        << forty << "" << 100
        << M{{0, forty.left(29) + "_"}, {1, forty.left(28) + "_1"}, {9, forty.left(28) + "_9"},
             {10, forty.left(26) + "__10"}, {99, forty.left(26) + "__99"}};
    // A generated candidate equal to one already listed is not repeated.
    QTest::newRow("alternative equal to a generated one") << "bob" << "bob_" << 2
                                                          << M{{0, "bob_"}, {1, "bob_1"}};
}

void TestNick::candidates()
{
    QFETCH(QString, nick);
    QFETCH(QString, alt);
    QFETCH(int, refusals);
    QFETCH(NickAt, expected);

    FakeIrcServer server;
    QVERIFY(server.listen());
    IRCConnection conn;
    ServerConfig config;
    config.altNickname = alt;
    // Must come before connectToServer(), which builds the candidate list from the alternative
    // nick.
    conn.setServerConfig(config);
    conn.connectToServer(server.host(), server.port(), nick, "Real", false);
    // USER follows NICK, so once it is here both opening lines have arrived.
    QVERIFY(server.waitForLine(QRegularExpression("^USER " + QRegularExpression::escape(nick) + " ")));
    // The nick the user typed is sent in full, even with 40 characters; the cut applies to
    // generated ones.
    QCOMPARE(server.lines().first(), "NICK " + nick);

    const QStringList sent = nicksAfterRefusals(server, refusals);
    // Checked before the loop, because at() must not be called with an index past the end.
    QCOMPARE(sent.size(), refusals);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(sent.at(it.key()), it.value());
    // The alternative is the user's own text and is exempt from the length limit.
    for (const QString& candidate : sent)
        QVERIFY(candidate == alt || candidate.size() <= 30);
    // The engine takes over a candidate when it sends it, without waiting for the server to accept
    // it.
    QCOMPARE(conn.currentNick(), sent.last());
    QVERIFY(server.hangUp(conn));
}

void TestNick::allNicknamesInUse()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    IRCConnection conn;
    conn.connectToServer(server.host(), server.port(), "bob", "Real", false);
    QVERIFY(server.waitForLine(QRegularExpression("^USER ")));
    // One hundred refusals use up the list: "bob_" at index 0, then the numbers 1 to 99.
    QCOMPARE(nicksAfterRefusals(server, 100).last(), QStringLiteral("bob__99"));

    // Created after the burst, so that the log holds just the two refusals that follow.
    EngineEventLog log(&conn);
    server.clearLines();
    server.sendRaw(":srv 433 * bob__99 :in use\r\n:srv 433 * bob__99 :in use\r\n");
    const QString error = QStringLiteral("errorOccurred(All nicknames are in use. Please choose a different nick.)");
    // Each refusal past the end of the list reports the error again; it is not limited to the
    // first time.
    QTRY_COMPARE(log.events(), (QStringList{"rawMessageReceived(:srv 433 * bob__99 :in use)", error,
                                            "rawMessageReceived(:srv 433 * bob__99 :in use)", error}));
    conn.sendRaw("MARK");
    QVERIFY(server.waitForLine(QRegularExpression("^MARK$")));
    // The marker alone means that the engine neither started the list over nor sent QUIT. The
    // connection stays open for the user to pick another nick.
    QCOMPARE(server.lines(), QStringList{"MARK"});
    QVERIFY(conn.isConnected());
    QVERIFY(server.hangUp(conn));
}

void TestNick::refusals_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("events");  // besides rawMessageReceived
    // Kept apart from the other events, because split() style rows would otherwise have to fix the
    // order between the two lists.
    QTest::addColumn<QStringList>("refused"); // nickChangeRefused(nick|reason)
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("nickAfter");

    using L = QStringList;
    const L none;

    // Registration needs some nick: a nick taken or held back by the server
    // moves on to the next candidate.
    QTest::newRow("433 registering") << false << ":srv 433 * bob :Nickname is already in use"
                                     << L{"nickChanged(bob|bob_)"} << none << L{"NICK bob_"} << "bob_";
    // A collision is handled like a nick in use: the engine switches to "bob_", announces the
    // change and does not report a refusal.
    QTest::newRow("436 registering") << false << ":srv 436 * bob :Nickname collision"
                                     << L{"nickChanged(bob|bob_)"} << none << L{"NICK bob_"} << "bob_";
    QTest::newRow("437 registering") << false << ":srv 437 * bob :Nick is temporarily unavailable"
                                     << L{"nickChanged(bob|bob_)"} << none << L{"NICK bob_"} << "bob_";
    // The candidates share the refused nick's characters: the user picks one.
    QTest::newRow("432 registering") << false << ":srv 432 * b@d :Erroneous Nickname" << none
                                     << L{"nickChangeRefused(b@d|Erroneous Nickname)"} << none << "bob";

    // After registration the user asked for the nick: it stays as it is.
    QTest::newRow("433 registered") << true << ":srv 433 bob alice :Nickname is already in use"
                                    << none << L{"nickChangeRefused(alice|Nickname is already in use)"}
                                    << none << "bob";
    // The first parameter is the current nick and the second the refused one; the report must
    // carry the second, with the trailing text as its reason.
    QTest::newRow("432 registered") << true << ":srv 432 bob b@d :Erroneous Nickname" << none
                                    << L{"nickChangeRefused(b@d|Erroneous Nickname)"} << none << "bob";
    QTest::newRow("436 registered") << true << ":srv 436 bob alice :Nickname collision KILL" << none
                                    << L{"nickChangeRefused(alice|Nickname collision KILL)"} << none
                                    << "bob";
    // The same numeric can name a nick or a channel, so the second parameter decides: "alice" is a
    // refused nick change, while "#room" in the next row is passed on as a server message.
    QTest::newRow("437 registered") << true << ":srv 437 bob alice :Nick is temporarily unavailable"
                                    << none << L{"nickChangeRefused(alice|Nick is temporarily unavailable)"}
                                    << none << "bob";
    // 437 also refuses a channel, which is no nick change.
    QTest::newRow("437 for a channel")
        << true << ":srv 437 bob #room :Channel is temporarily unavailable"
        << L{"serverMessage(:srv 437 bob #room :Channel is temporarily unavailable)"} << none << none
        << "bob";
}

void TestNick::refusals()
{
    QFETCH(bool, registered);
    QFETCH(QString, line);
    QFETCH(QStringList, events);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, sent);
    QFETCH(QString, nickAfter);

    FakeIrcServer server;
    QVERIFY(server.listen());
    IRCConnection conn;
    conn.connectToServer(server.host(), server.port(), "bob", "Real", false);
    if (registered) {
        QVERIFY(server.acceptRegistration("bob"));
        // The server having sent its welcome is not enough. Until the engine has read it, a
        // refusal would still be handled as one during registration.
        QTRY_VERIFY(conn.isRegistered());
    } else {
        QVERIFY(server.waitForLine(QRegularExpression("^USER ")));
    }

    // Log and line list both start here, so the registration traffic does not show up in the
    // comparisons.
    EngineEventLog log(&conn);
    server.clearLines();
    server.sendLine(line);
    QVERIFY(log.waitFor("rawMessageReceived(" + line + ")"));
    conn.sendRaw("MARK");
    QVERIFY(server.waitForLine(QRegularExpression("^MARK$")));

    // The pattern drops the two kinds of event checked elsewhere, so any other signal the line
    // causes must be listed in the row.
    QCOMPARE(log.events().filter(QRegularExpression("^(?!rawMessageReceived|nickChangeRefused)")), events);
    QCOMPARE(log.named("nickChangeRefused"), refused);
    // An unexpected NICK would stand before MARK and make the lists differ.
    QCOMPARE(server.lines(), sent + QStringList{"MARK"});
    QCOMPARE(conn.currentNick(), nickAfter);
    QVERIFY(server.hangUp(conn));
}

QTEST_GUILESS_MAIN(TestNick)
#include "tst_nick.moc"
