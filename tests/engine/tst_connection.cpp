// Line framing, sending and the connection's lifecycle against an in-process
// loopback server.
#include "EngineEventLog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"
#include "SocketBytes.h"

#include <QTcpServer>
#include <QtTest>

using Chunks = QList<QByteArray>;

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void defaultServerConfig();
    void registration_data();
    void registration();
    void framing_data();
    void framing();
    void linesAreHandledInOrder();
    void reconnectDropsHalfLine();
    void receiverSpinningEventLoop();
    void longLineIsDiscarded();
    void sendRawKeepsOneLine_data();
    void sendRawKeepsOneLine();
    void pingWithNulIsAnsweredWithout();
    void sendersWhileNotConnected();
    void changeNickWaitsForServer();
    void disconnectSendsQuit();
    void disconnectLeavesTheCloseToTheServer();
    void disconnectWhileConnecting_data();
    void disconnectWhileConnecting();
    void destructionSendsQuit();
    void disconnectEndsQuietly();
    void connectingElsewhereQuitsFirst_data();
    void connectingElsewhereQuitsFirst();
    void disconnectWhileOldLinkQuits();
    void replacedConnectionEndsFirst_data();
    void replacedConnectionEndsFirst();
    void oldLinesStopAtReplacement();
    void registeredSurvivesServerClose();
    void refusedConnectionReportsError();

private:
    // The server hangs up before the engine goes, so no test but the one of
    // destruction waits for the engine's QUIT to be answered.
    struct Session
    {
        // The body runs while both members still exist. After it conn, declared last, is destroyed
        // before server, so the engine never outlives the server it talks to.
        ~Session() { server.hangUp(conn); }
        FakeIrcServer server;
        IRCConnection conn;
    };
    // An engine connected to a fresh fake server, past NICK and USER.
    static bool open(Session& s, const QString& nick = QStringLiteral("me"));
    static bool feed(Session& s, const Chunks& chunks);
};

// Returns a bool because QVERIFY cannot be used in a function with a return value; callers wrap
// the call in QVERIFY so that a failure ends the test itself. On return the server has seen USER
// but has not welcomed the client, so isRegistered() is still false.
bool TestConnection::open(Session& s, const QString& nick)
{
    if (!s.server.listen())
        return false;
    s.conn.connectToServer(s.server.host(), s.server.port(), nick, QStringLiteral("Real"), false);
    return s.server.waitForLine(QRegularExpression(QStringLiteral("^USER ")));
}

// Each chunk its own write, sent once the engine has read every byte before
// it, so that no read of the engine holds parts of two chunks. False when
// the engine did not take a chunk in time.
bool TestConnection::feed(Session& s, const Chunks& chunks)
{
    const qint64 start = SocketBytes::taken(s.conn);
    if (start < 0)
        return false;
    qint64 sent = 0;
    for (const QByteArray& chunk : chunks) {
        s.server.sendRaw(chunk);
        sent += chunk.size();
        if (!QTest::qWaitFor([&] { return SocketBytes::taken(s.conn) == start + sent; }, 5000)) {
            qWarning() << "the engine took" << SocketBytes::taken(s.conn) - start << "of" << sent << "bytes";
            return false;
        }
    }
    return true;
}

void TestConnection::defaultServerConfig()
{
    const ServerConfig config;
    QVERIFY(config.nickname.isEmpty() && config.altNickname.isEmpty() && config.realName.isEmpty());
    QVERIFY(config.password.isEmpty() && config.autojoinChannels.isEmpty());
    // These two defaults are complete display strings, compared character by character, so
    // rewording one of them changes the default and fails here.
    QCOMPARE(config.authMethod, QStringLiteral("NickServ (/nickserv IDENTIFY)"));
    QCOMPARE(config.encoding, QStringLiteral("UTF-8 (Unicode)"));
    QVERIFY(!config.useSsl);
}

void TestConnection::registration_data()
{
    QTest::addColumn<QString>("realName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("expected");

    // Values follow the column order: real name, password, then the exact lines the server should
    // have received.
    QTest::newRow("real name") << "Bob Builder" << "" << QStringList{"NICK bob", "USER bob 0 * :Bob Builder"};
    QTest::newRow("empty real name") << "" << "" << QStringList{"NICK bob", "USER bob 0 * :"};
    // The stored password and method never reach the wire.
    QTest::newRow("password ignored") << "Bob" << "secret" << QStringList{"NICK bob", "USER bob 0 * :Bob"};
}

void TestConnection::registration()
{
    QFETCH(QString, realName);
    QFETCH(QString, password);
    QFETCH(QStringList, expected);

    FakeIrcServer server;
    QVERIFY(server.listen());
    IRCConnection conn;
    ServerConfig config;
    config.password = password;
    config.authMethod = QStringLiteral("SASL");
    // The configuration goes in before connecting, so the engine has the password and method at
    // hand when it registers. The exact list compared below would show any extra line they caused.
    conn.setServerConfig(config);
    // The log has to be attached before connectToServer, or an early connected() could be missed.
    EngineEventLog log(&conn);
    conn.connectToServer(server.host(), server.port(), QStringLiteral("bob"), realName, false);
    // The host is readable at once, before the event loop has run and the link is up.
    QCOMPARE(conn.getHost(), server.host());
    QVERIFY(log.waitFor(QStringLiteral("connected()")));
    QVERIFY(conn.isConnected());
    // Connected and registered are separate states: the link is up here, but the server has not
    // yet accepted the nick.
    QVERIFY(!conn.isRegistered());
    QVERIFY(server.acceptRegistration(QStringLiteral("bob")));
    QVERIFY(log.waitFor(QStringLiteral("registered()")));
    QVERIFY(conn.isRegistered());
    QCOMPARE(server.lines(), expected);
    QVERIFY(server.hangUp(conn));
}

void TestConnection::framing_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QStringList>("raw");

    QTest::newRow("two lines in one read") << Chunks{"NOTICE a\r\nNOTICE b\r\n"}
                                           << QStringList{"NOTICE a", "NOTICE b"};
    // Neither a chunk border inside a word nor one between CR and LF may end a line: four chunks
    // give two lines.
    QTest::newRow("line split over reads") << Chunks{"NOTI", "CE a", "\r\nNOTICE b\r", "\n"}
                                           << QStringList{"NOTICE a", "NOTICE b"};
    QTest::newRow("empty line") << Chunks{"NOTICE a\r\n\r\n\r\nNOTICE b\r\n"}
                                << QStringList{"NOTICE a", "NOTICE b"};
    // The é is C3 A9 and is cut after C3; the € is E2 82 AC and is cut before AC. Decoding each
    // read on its own would turn the pieces into replacement characters, so bytes must be joined
    // into a line before decoding.
    QTest::newRow("UTF-8 split over reads") << Chunks{"NOTICE caf\xc3", "\xa9 \xe2\x82", "\xac\r\n"}
                                            << QStringList{QString::fromUtf8("NOTICE café €")};
    QTest::newRow("four-byte character split") << Chunks{"NOTICE \xf0\x9f", "\x98\x80\r\n"}
                                               << QStringList{QString::fromUtf8("NOTICE 😀")};
    // A lone LF ends a line as CR LF does; a lone CR stays in the line.
    QTest::newRow("lone LF ends a line")
        << Chunks{"lf-one\n:evil!e@evil.test PRIVMSG #room :x\r\n"}
        << QStringList{"lf-one", ":evil!e@evil.test PRIVMSG #room :x"};
    // Only the one CR directly before the LF belongs to the line ending: "c\r\r\n" leaves "c\r".
    QTest::newRow("lone CR stays in the line") << Chunks{"NOTICE a\rb\nNOTICE c\r\r\n"}
                                               << QStringList{"NOTICE a\rb", "NOTICE c\r"};
    QTest::newRow("LF split from its CR") << Chunks{"NOTICE a\r", "\nNOTICE b\n"}
                                          << QStringList{"NOTICE a", "NOTICE b"};
    // Blank lines produce no event at all, not an event with empty text, wherever they stand in
    // the stream.
    QTest::newRow("empty lines ended by LF") << Chunks{"\n\r\n\nNOTICE a\n\n"}
                                             << QStringList{"NOTICE a"};
    // A NUL would end the text a screen reader or a C string sees.
    QTest::newRow("NUL dropped") << Chunks{QByteArrayLiteral("NOTICE a\0b\0\r\n\0\r\nNOTICE c\n")}
                                 << QStringList{"NOTICE ab", "NOTICE c"};
    // FF can never occur in valid UTF-8. It becomes U+FFFD, whose own bytes are EF BF BD, and the
    // rest of the line is kept.
    QTest::newRow("invalid UTF-8 becomes replacement") << Chunks{"NOTICE \xff!\r\n"}
                                                       << QStringList{QString::fromUtf8("NOTICE \xef\xbf\xbd!")};
    // The pause after the last chunk gives a wrongly reported tail time to show up, since the
    // comparison stops at the first match.
    QTest::newRow("unterminated tail waits") << Chunks{"NOTICE a\r\nNOTICE b"} << QStringList{"NOTICE a"};
}

void TestConnection::framing()
{
    QFETCH(Chunks, chunks);
    QFETCH(QStringList, raw);

    Session s;
    QVERIFY(open(s));
    EngineEventLog log(&s.conn);
    QVERIFY(feed(s, chunks));
    QStringList expected;
    for (const QString& line : raw)
        expected << QStringLiteral("rawMessageReceived(%1)").arg(line);
    QTRY_COMPARE(log.named(QStringLiteral("rawMessageReceived")), expected);
}

void TestConnection::linesAreHandledInOrder()
{
    Session s;
    QVERIFY(open(s));
    EngineEventLog log(&s.conn);
    bool pongBeforePrivmsg = false;
    // Notes, at the moment the message is reported, whether the server already holds a PONG.
    // Looking only afterwards could not tell which came first.
    connect(&s.conn, &IRCConnection::privmsgReceived, this,
            [&] { pongBeforePrivmsg = s.server.indexOfLine(QRegularExpression("^PONG")) >= 0; });
    s.server.clearLines();
    s.server.sendRaw(":alice!u@h PRIVMSG #room :hi\r\nPING :x\r\n");
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^PONG :x$"))));
    // Each line is reported raw before its parsed signal, and a PING adds no event beyond the raw
    // one.
    QCOMPARE(log.events(), (QStringList{"rawMessageReceived(:alice!u@h PRIVMSG #room :hi)",
                                        "privmsgReceived(alice|#room|hi)",
                                        "rawMessageReceived(PING :x)"}));
    QVERIFY(!pongBeforePrivmsg);
}

void TestConnection::reconnectDropsHalfLine()
{
    Session first;
    QVERIFY(open(first));
    EngineEventLog log(&first.conn);
    // The half line is in the engine when it moves to the next server.
    QVERIFY(feed(first, {"NOTICE half"}));

    FakeIrcServer second;
    QVERIFY(second.listen());
    first.conn.connectToServer(second.host(), second.port(), "me", "Real", false);
    QVERIFY(second.waitForLine(QRegularExpression(QStringLiteral("^USER "))));
    second.sendRaw(" done\r\n");
    QTRY_COMPARE(log.named(QStringLiteral("rawMessageReceived")),
                 QStringList{"rawMessageReceived( done)"});
    QVERIFY(second.hangUp(first.conn));
}

// A receiver that runs a nested event loop (a message box, say) while lines
// are being handed on must still see each line exactly once.
void TestConnection::receiverSpinningEventLoop()
{
    Session s;
    QVERIFY(open(s));
    QStringList seen;
    connect(&s.conn, &IRCConnection::rawMessageReceived, this, [&](const QString& line) {
        seen << line;
        if (line == "NOTICE 1") {
            s.server.sendRaw("NOTICE 3\r\n");
            QTest::qWait(100);
        }
    });
    s.server.sendRaw("NOTICE 1\r\nNOTICE 2\r\n");
    QTRY_COMPARE(seen.size(), 3);
    // A line seen twice would come before the answer to a later PING.
    s.server.sendRaw("PING :sync\r\n");
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^PONG :sync$"))));
    QCOMPARE(seen, (QStringList{"NOTICE 1", "NOTICE 2", "NOTICE 3", "PING :sync"})); // in the order sent
}

void TestConnection::longLineIsDiscarded()
{
    Session s;
    QVERIFY(open(s));
    EngineEventLog log(&s.conn);
    const QString warning = QStringLiteral("IRCConnection: discarding a received line longer than "
                                           "%1 bytes").arg(IRCConnection::MaxLineBytes);

    // Unterminated past the limit: dropped up to its CR LF, the next line survives.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(feed(s, Chunks(6, QByteArray(256 * 1024, 'a')) << "tail\r" << "\nNOTICE after\r\n"));
    QTRY_COMPARE(log.named(QStringLiteral("rawMessageReceived")),
                 QStringList{"rawMessageReceived(NOTICE after)"});

    // A lone LF ends the discarded line too.
    log.clear();
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(feed(s, {QByteArray(2 * IRCConnection::MaxLineBytes, 'c'), "c\nNOTICE lf\r\n"}));
    QTRY_COMPARE(log.named(QStringLiteral("rawMessageReceived")),
                 QStringList{"rawMessageReceived(NOTICE lf)"});

    // A whole line at the limit still arrives, also when its LF comes apart
    // from its CR.
    const QByteArray atLimit = QByteArray("NOTICE ") + QByteArray(IRCConnection::MaxLineBytes - 7, 'b');
    const int eventSize = int(IRCConnection::MaxLineBytes) + int(strlen("rawMessageReceived()"));
    for (const Chunks& chunks : {Chunks{atLimit + "\r\n"}, Chunks{atLimit + "\r", "\n"}}) {
        log.clear();
        QVERIFY(feed(s, chunks));
        QTRY_COMPARE(log.named(QStringLiteral("rawMessageReceived")).size(), 1);
        QCOMPARE(log.events().constFirst().size(), eventSize);
    }
}

// A line is sent up to its first CR, LF or NUL: what follows one of them
// would be a second command to the server (or the end of the text).
void TestConnection::sendRawKeepsOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("wire");

    // Without the cut, the server would receive QUIT as a command of its own.
    QTest::newRow("CR LF") << "PRIVMSG #a :one\r\nQUIT :x" << QByteArray("PRIVMSG #a :one");
    QTest::newRow("LF") << "TOPIC #a :one\ntwo" << QByteArray("TOPIC #a :one");
    QTest::newRow("CR") << "JOIN #a\rPART #b" << QByteArray("JOIN #a");
    QTest::newRow("NUL") << QString::fromUtf8(QByteArrayLiteral("PRIVMSG #a :nul\0QUIT"))
                         << QByteArray("PRIVMSG #a :nul");
    QTest::newRow("UTF-8") << QString::fromUtf8("PRIVMSG #a :grüße 😀") << QByteArray("PRIVMSG #a :grüße 😀");
}

void TestConnection::sendRawKeepsOneLine()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, wire);

    Session s;
    QVERIFY(open(s));
    s.server.clearLines();
    s.conn.sendRaw(line);
    // A marker sent last: the link keeps order, so once MARK is in, anything the first call sent
    // is in too. A leftover second command would stand between the two lines compared below.
    s.conn.sendRaw(QStringLiteral("MARK"));
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^MARK$"))));
    // Raw bytes are compared rather than decoded text, so the UTF-8 encoding on the wire is
    // checked as well.
    QCOMPARE(s.server.rawLines(), (QList<QByteArray>{wire, "MARK"}));
}

void TestConnection::pingWithNulIsAnsweredWithout()
{
    Session s;
    QVERIFY(open(s));
    s.server.clearLines();
    s.server.sendRaw(QByteArrayLiteral("PING :nul\0tok\r\n"));
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^PONG"))));
    // On receipt a NUL is removed and the text after it kept, so the token "nul\0tok" comes back
    // as "nultok". Sending differs: sendRaw cuts the line at the NUL.
    QCOMPARE(s.server.rawLines(), QList<QByteArray>{"PONG :nultok"});
}

void TestConnection::sendersWhileNotConnected()
{
    IRCConnection conn;
    EngineEventLog log(&conn);
    // These two calls do nothing without a link and report nothing, whereas the join and the raw
    // line below each report an error.
    conn.sendWatch(QStringLiteral("alice"), true);
    conn.disconnectFromServer();
    QVERIFY(log.events().isEmpty());
    conn.joinChannel(QStringLiteral("#room"));
    conn.sendRaw(QStringLiteral("PRIVMSG #room :x"));
    QCOMPARE(log.events(), (QStringList{"errorOccurred(Socket is not connected)",
                                        "errorOccurred(Socket is not connected)"}));
    QVERIFY(!conn.isConnected());
}

void TestConnection::changeNickWaitsForServer()
{
    Session s;
    QVERIFY(open(s, QStringLiteral("bob")));
    s.server.clearLines();
    s.conn.changeNick(QStringLiteral("robert"));
    s.conn.sendWatch(QStringLiteral("alice"), true);
    s.conn.sendWatch(QStringLiteral("carol"), false);
    QVERIFY(s.server.waitForLineCount(3));
    QCOMPARE(s.server.lines(), (QStringList{"NICK robert", "WATCH +alice", "WATCH -carol"}));
    // Asking for a nick only sends NICK. The engine keeps the old one until the server confirms,
    // because the server may refuse.
    QCOMPARE(s.conn.currentNick(), QStringLiteral("bob"));

    QString nickWhenWindowSeesIt;
    // Reads the nick from inside the signal: currentNick() must already hold the new value when
    // nickChanged is emitted, or receivers would show the old one.
    connect(&s.conn, &IRCConnection::nickChanged, this,
            [&] { nickWhenWindowSeesIt = s.conn.currentNick(); });
    QSignalSpy own(&s.conn, &IRCConnection::ownNickChanged);
    s.server.sendLine(QStringLiteral(":bob!u@h NICK :robert"));
    QVERIFY(own.wait(5000));
    QCOMPARE(own.first().first().toString(), QStringLiteral("robert"));
    QCOMPARE(nickWhenWindowSeesIt, QStringLiteral("robert"));
}

void TestConnection::disconnectSendsQuit()
{
    Session s;
    QVERIFY(open(s));
    // The spy must exist before the call, since it records only what is emitted after its
    // creation.
    QSignalSpy closed(&s.conn, &IRCConnection::disconnected);
    s.conn.disconnectFromServer();
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))));
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!s.conn.isConnected());
}

// Closing right after the QUIT can cost it: a server that sees the close
// first quits the user with its own reason. The server hangs up itself, and
// one that does not is closed on after a moment.
void TestConnection::disconnectLeavesTheCloseToTheServer()
{
    Session s;
    s.server.setHangUpOnQuit(false);
    QVERIFY(open(s));
    QSignalSpy closed(&s.conn, &IRCConnection::disconnected);
    s.conn.disconnectFromServer();
    // isConnected() turns false as soon as QUIT is requested, although the socket stays open and
    // disconnected() has not been emitted yet.
    QVERIFY(!s.conn.isConnected());
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))));
    // The engine must hold the link open for at least these 300 ms. With the 5 seconds allowed for
    // the silent server below, this brackets how long it may wait before closing by itself.
    QVERIFY(!s.server.waitForClientClosed(300));
    QCOMPARE(closed.count(), 0);
    // The socket is still open here, but nothing may follow the QUIT on it; the server's lines are
    // searched for this text at the end.
    s.conn.sendRaw(QStringLiteral("PRIVMSG #room :after the QUIT"));
    QVERIFY(s.server.hangUp(s.conn));
    // Compared without a retry, so this relies on hangUp() returning only once the engine has
    // noticed the close.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(s.server.lines().filter(QStringLiteral("after the QUIT")), QStringList());

    Session silent;
    silent.server.setHangUpOnQuit(false);
    QVERIFY(open(silent));
    QSignalSpy silentClosed(&silent.conn, &IRCConnection::disconnected);
    silent.conn.disconnectFromServer();
    QVERIFY(silent.server.waitForClientClosed(5000));
    QTRY_COMPARE(silentClosed.count(), 1);
}

void TestConnection::disconnectWhileConnecting_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("tls");
    // A name has to be looked up first, while a numeric address goes straight to the TCP connect.
    // The test disconnects before the event loop runs again, so each row is caught in its own
    // phase.
    QTest::newRow("host lookup") << "localhost" << false;
    QTest::newRow("TCP connect") << "127.0.0.1" << false;
    // The fake server never answers the TLS hello.
    QTest::newRow("TLS handshake") << "127.0.0.1" << true;
}

// The user pressed Disconnect before the link was up: the attempt ends there,
// and nothing of the connection follows.
void TestConnection::disconnectWhileConnecting()
{
    QFETCH(QString, host);
    QFETCH(bool, tls);
    FakeIrcServer server;
    QVERIFY(server.listen());
    IRCConnection conn;
    EngineEventLog log(&conn);
    conn.connectToServer(host, server.port(), "me", "Real", tls);
    if (tls) {
        // The socket is found as a child of the engine. TCP is up at this point, but with TLS
        // isConnected() stays false until the handshake is done.
        auto* socket = conn.findChild<QTcpSocket*>();
        QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
        QVERIFY(!conn.isConnected());
    }
    conn.disconnectFromServer();
    // No event loop runs between the call and this check, so disconnected() has to be emitted
    // before disconnectFromServer returns.
    QCOMPARE(log.events(), QStringList{"disconnected()"});
    QVERIFY(!conn.isConnected());

    QTest::qWait(200);
    // Whether the server ever saw a client depends on how far the attempt got, so the close is
    // awaited only if there was one.
    if (server.clientCount() > 0)
        QVERIFY(server.waitForClientClosed());
    QVERIFY(server.lines().isEmpty());
    QCOMPARE(log.events(), QStringList{"disconnected()"});
    // A timer left running could still act on the abandoned attempt later.
    QVERIFY(!conn.findChild<QTimer*>()->isActive());
    conn.disconnectFromServer();
    // A second disconnect has nothing to end and must not report the end again.
    QCOMPARE(log.events().size(), 1);
}

void TestConnection::destructionSendsQuit()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    // Created with new so that the test picks the moment of destruction. A Session would not do,
    // as it hangs up the server first.
    auto* conn = new IRCConnection;
    conn->connectToServer(server.host(), server.port(), "me", "Real", false);
    QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^USER "))));
    delete conn;
    // The engine object is gone by now, so its destructor must have seen to it that QUIT left the
    // socket.
    QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))));
    QVERIFY(server.waitForClientClosed());
}

// After our QUIT the server hanging up is the end the user asked for, and
// what it still sends before that belongs to a session that is over.
void TestConnection::disconnectEndsQuietly()
{
    Session s;
    s.server.setHangUpOnQuit(false);
    QVERIFY(open(s));
    QVERIFY(s.server.acceptRegistration("me"));
    QTRY_VERIFY(s.conn.isRegistered());
    EngineEventLog log(&s.conn);
    s.conn.disconnectFromServer();
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))));
    s.server.sendRaw("PING :during-quit\r\n:other!u@h JOIN #room\r\n:srv 001 me :Welcome\r\n");
    QTest::qWait(100);
    s.server.closeClient();
    QVERIFY(log.waitFor(QStringLiteral("disconnected()")));
    QTest::qWait(50);
    QCOMPARE(log.events(), QStringList{"disconnected()"});
    QCOMPARE(s.server.indexOfLine(QRegularExpression(QStringLiteral("^PONG"))), -1);
}

void TestConnection::connectingElsewhereQuitsFirst_data()
{
    QTest::addColumn<bool>("oldHangsUp");
    QTest::newRow("old server hangs up on QUIT") << true;
    QTest::newRow("old server keeps the link") << false;
}

// The old server gets our QUIT, as after a Disconnect, and the new
// connection starts once the old link has ended.
void TestConnection::connectingElsewhereQuitsFirst()
{
    QFETCH(bool, oldHangsUp);
    Session s;
    s.server.setHangUpOnQuit(oldHangsUp);
    QVERIFY(open(s));
    QVERIFY(s.server.acceptRegistration("me"));
    QTRY_VERIFY(s.conn.isRegistered());

    FakeIrcServer second;
    QVERIFY(second.listen());
    bool oldHadQuitWhenNewStarted = false;
    connect(&second, &FakeIrcServer::clientConnected, this, [&] {
        oldHadQuitWhenNewStarted =
            s.server.indexOfLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))) >= 0;
    });
    EngineEventLog log(&s.conn);
    s.conn.connectToServer(second.host(), second.port(), "me2", "Real", false);
    QVERIFY(!s.conn.isConnected());
    QVERIFY(s.conn.isConnecting());
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))));
    if (!oldHangsUp)
        s.server.sendRaw("PING :during-quit\r\n:other!u@h JOIN #room\r\n");

    QVERIFY(second.waitForLine(QRegularExpression(QStringLiteral("^USER me2 "))));
    QVERIFY(oldHadQuitWhenNewStarted);
    QVERIFY(s.server.waitForClientClosed());
    QCOMPARE(s.server.lines().last(), QStringLiteral("QUIT :Velkoro leaving"));
    QCOMPARE(log.events(), (QStringList{"disconnected()", "connected()"}));
    QVERIFY(second.acceptRegistration("me2"));
    QTRY_VERIFY(s.conn.isRegistered());
    QVERIFY(s.conn.isConnected());
    QVERIFY(second.hangUp(s.conn));
}

// Disconnect while the old link still takes its QUIT: the new attempt is
// given up and nothing connects.
void TestConnection::disconnectWhileOldLinkQuits()
{
    Session s;
    s.server.setHangUpOnQuit(false);
    QVERIFY(open(s));
    FakeIrcServer second;
    QVERIFY(second.listen());
    EngineEventLog log(&s.conn);
    s.conn.connectToServer(second.host(), second.port(), "me2", "Real", false);
    QVERIFY(s.server.waitForLine(QRegularExpression(QStringLiteral("^QUIT "))));
    s.conn.disconnectFromServer();
    QVERIFY(!s.conn.isConnecting());
    QVERIFY(s.server.waitForClientClosed());
    QVERIFY(log.waitFor(QStringLiteral("disconnected()")));
    QTest::qWait(100);
    QVERIFY(!s.conn.isConnecting());
    QCOMPARE(second.clientCount(), 0);
    QCOMPARE(log.events(), QStringList{"disconnected()"});
}

void TestConnection::replacedConnectionEndsFirst_data()
{
    QTest::addColumn<bool>("oldRegistered");
    QTest::addColumn<QStringList>("expected");
    // The log starts after the old connection registered, so "connected()" here is the new one. An
    // attempt replaced before its link was up reports no end, unlike one stopped with
    // disconnectFromServer.
    QTest::newRow("registered") << true << QStringList{"disconnected()", "connected()", "registered()"};
    QTest::newRow("still connecting") << false << QStringList{"connected()", "registered()"};
}

// A receiver that moves to another server and then waits in a local event
// loop (a dialog, a keyring call) must see the old connection's end before
// the new one starts: an end reported later would wipe the new one's state.
void TestConnection::replacedConnectionEndsFirst()
{
    QFETCH(bool, oldRegistered);
    QFETCH(QStringList, expected);

    Session s;
    QVERIFY(s.server.listen());
    s.conn.connectToServer(s.server.host(), s.server.port(), "me", "Real", false);
    if (oldRegistered) {
        QVERIFY(s.server.acceptRegistration("me"));
        QTRY_VERIFY(s.conn.isRegistered());
    }

    FakeIrcServer second;
    QVERIFY(second.listen());
    // The second server answers USER by itself, because the test body is held in the outer loop
    // while the registration takes place.
    connect(&second, &FakeIrcServer::lineReceived, this, [&second](const QString& line) {
        if (line.startsWith(QStringLiteral("USER ")))
            second.sendLine(QStringLiteral(":srv 001 me :Welcome"));
    });
    EngineEventLog log(&s.conn);
    QEventLoop outer;
    // Runs the switch from inside an event loop, as a receiver would, and then blocks in a second
    // loop until the new connection registers.
    QTimer::singleShot(0, this, [&] {
        s.conn.connectToServer(second.host(), second.port(), "me", "Real", false);
        QEventLoop inner;
        connect(&s.conn, &IRCConnection::registered, &inner, &QEventLoop::quit);
        QTimer::singleShot(5000, &inner, &QEventLoop::quit);
        inner.exec();
        outer.quit();
    });
    // Longer than the inner limit of 5 seconds, so a registration that never comes ends the inner
    // loop first and the test fails on the events, not by hanging.
    QTimer::singleShot(10000, &outer, &QEventLoop::quit);
    outer.exec();

    if (oldRegistered)
        QVERIFY(s.server.waitForClientClosed());
    QTest::qWait(100);
    // Keeps only the three lifecycle events; raw lines such as the welcome are left out. The
    // bracket after the name makes the match exact.
    const QRegularExpression lifecycle(QStringLiteral("^(connected|disconnected|registered)\\("));
    QCOMPARE(log.events().filter(lifecycle), expected);
    QVERIFY(s.conn.isConnected());
}

// Lines the old server sent in the same read as the one whose receiver moved
// to another server belong to the old server: none reaches the new connection.
void TestConnection::oldLinesStopAtReplacement()
{
    Session s;
    QVERIFY(open(s));
    FakeIrcServer second;
    QVERIFY(second.listen());
    EngineEventLog log(&s.conn);
    // Connected after the log, and slots run in the order of connection, so the log notes the
    // NOTICE before the reconnect made here emits disconnected().
    connect(&s.conn, &IRCConnection::rawMessageReceived, this, [&](const QString& line) {
        if (line == QStringLiteral("NOTICE move"))
            s.conn.connectToServer(second.host(), second.port(), "me", "Real", false);
    });
    // If the rest of this read leaked through, the 001 would mark the new connection as registered
    // and the PING would send "PONG :old" to the second server. Both are checked below.
    s.server.sendRaw("NOTICE move\r\n:srv 001 me :Welcome\r\nPING :old\r\n");
    QVERIFY(second.waitForLine(QRegularExpression(QStringLiteral("^USER "))));
    QTest::qWait(50);
    QCOMPARE(log.events(), (QStringList{"rawMessageReceived(NOTICE move)", "disconnected()",
                                        "connected()"}));
    QVERIFY(!s.conn.isRegistered());
    QCOMPARE(second.lines(), (QStringList{"NICK me", "USER me 0 * :Real"}));
}

void TestConnection::registeredSurvivesServerClose()
{
    Session s;
    QVERIFY(open(s));
    QVERIFY(s.server.acceptRegistration("me"));
    QTRY_VERIFY(s.conn.isRegistered());
    QSignalSpy closed(&s.conn, &IRCConnection::disconnected);
    s.server.closeClient();
    QVERIFY(closed.wait(5000));
    // isRegistered() keeps its value after the server closes, so it does not show that the link is
    // up; isConnected() does.
    QVERIFY(s.conn.isRegistered());
    QVERIFY(!s.conn.isConnected());
}

void TestConnection::refusedConnectionReportsError()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    IRCConnection conn;
    EngineEventLog log(&conn);
    conn.connectToServer(QStringLiteral("127.0.0.1"), closedPort, "me", "Real", false);
    QVERIFY(log.waitForName(QStringLiteral("errorOccurred")));
    QCOMPARE(log.named(QStringLiteral("errorOccurred")), QStringList{"errorOccurred(Connection refused)"});
    QVERIFY(log.waitFor(QStringLiteral("connectionFailed(Connection refused)")));
    QVERIFY(log.named(QStringLiteral("connected")).isEmpty());
    QVERIFY(!conn.isConnecting());
}

// Supplies main() with an event loop but no GUI, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
