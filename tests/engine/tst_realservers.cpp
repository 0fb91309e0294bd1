// The engine against real IRC servers from Debian on loopback, plain and
// TLS, with a scripted second user.
#include "EngineEventLog.h"
#include "IRCConnection.h"
#include "IrcServerFixture.h"
#include "IrcTestClient.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Forwards one TCP connection to a target and records what the client sent.
class RecordingProxy : public QObject
{
public:
    // Raw bytes in arrival order, gathered over the whole life of the proxy and never cleared. On
    // a TLS link these are the TLS records, not the IRC text inside them. Tests search the whole
    // buffer, so a line split over several reads is still found.
    QByteArray fromClient;

    // Wires up the relay before listening, so no client can arrive unhandled. Port 0 lets the
    // system pick a free port, which port() reports only after this has returned true. The target
    // is captured by value and used again for each accepted connection.
    bool listen(quint16 target)
    {
        connect(&server, &QTcpServer::newConnection, this, [this, target] {
            // The accepted socket belongs to the server, and the upstream socket is made its
            // child. Both ends of a relayed link therefore go away with the proxy, and nothing has
            // to be deleted by hand.
            QTcpSocket* client = server.nextPendingConnection();
            auto* upstream = new QTcpSocket(client);
            // This returns before the upstream link is up. What the client sends meanwhile is
            // taken by write() into the socket's buffer and goes out once the connection stands,
            // so the first bytes of a registration or handshake are not lost.
            upstream->connectToHost(QHostAddress::LocalHost, target);
            // The receiving socket is the context object, so the connection ends when that socket
            // is destroyed and the captured pointers are not used after it.
            connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
                const QByteArray bytes = client->readAll();
                fromClient += bytes;
                upstream->write(bytes);
            });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream] { client->write(upstream->readAll()); });
            // A close on either side is passed on to the other. disconnectFromHost() first writes
            // out what is still buffered, so a last line sent just before the close still gets
            // through.
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server.serverPort(); }

private:
    QTcpServer server;
};

// A TLS endpoint whose certificate, made for the run, signs itself. It only
// shakes hands; no client should get further with it.
class SelfSignedTlsServer : public QTcpServer
{
public:
    // Has openssl write a key and certificate into the temporary directory, loads both, then
    // listens on a free loopback port. The text in error is meant for a false result only: it is
    // also set on the way to a successful return.
    bool start(QString* error)
    {
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // openssl reports problems on its error channel. Merging the channels lets the readAll()
        // below put that text into the message.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1", "-keyout", keyPath, "-out", certPath});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAll());
            return false;
        }
        QFile keyFile(keyPath);
        if (!keyFile.open(QIODevice::ReadOnly))
            return false;
        key = QSslKey(&keyFile, QSsl::Ec);
        // fromPath() gives a list, empty when nothing could be read. value(0) then yields a null
        // certificate, which the check in the return statement turns into false.
        certificate = QSslCertificate::fromPath(certPath).value(0);
        *error = QStringLiteral("cannot load the certificate or listen");
        return !key.isNull() && !certificate.isNull() && listen(QHostAddress::LocalHost, 0);
    }

protected:
    // Takes over the raw descriptor instead of queueing a pending connection, because the socket
    // has to be a QSslSocket. The descriptor, certificate and key must all be set before the
    // handshake starts as the server side. The socket is a child of the server and lives as long
    // as it does.
    void incomingConnection(qintptr descriptor) override
    {
        auto* tls = new QSslSocket(this);
        tls->setSocketDescriptor(descriptor);
        tls->setLocalCertificate(certificate);
        tls->setPrivateKey(key);
        tls->startServerEncryption();
    }

private:
    QTemporaryDir dir;
    QSslKey key;
    QSslCertificate certificate;
};

// Matches the whole line instead of a part of it. The text is used as a pattern, not escaped, so
// callers can write things like \\S+ for the user and host part but must escape special characters
// they mean literally.
QRegularExpression exact(const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(text));
}

} // namespace

// Runs every data row against servers started once in initTestCase(), except where a test needs
// its own. Since users and channels of earlier rows may still be known to a shared server, each
// test takes fresh names from uniqueNick() and makes its own engine, log and scripted users.
class TestRealServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void registration_data();
    void registration();
    void nickFallback_data() { addServerRows(); }
    void nickFallback();
    void channelConversation_data() { addServerRows(); }
    void channelConversation();
    void whois_data() { addServerRows(); }
    void whois();
    void channelList_data() { addServerRows(); }
    void channelList();
    void watch_data() { addServerRows(); }
    void watch();
    void serverPingIsAnswered_data() { addServerRows(); }
    void serverPingIsAnswered();
    void untrustedCertificateIsRefused_data();
    void untrustedCertificateIsRefused();

private:
    void addServerRows();
    IrcServerFixture* server();
    QString uniqueNick(const QString& base);
    // Connects the engine and a test user at once (inspircd registers on a
    // one-second tick) and waits for both to be registered.
    bool registerBoth(IRCConnection& conn, EngineEventLog& log, const QString& nick,
                      IrcTestClient& other, const QString& otherNick, bool tls = false);
    bool waitForEvent(EngineEventLog& log, const QString& pattern, int timeoutMs = 5000);

    // Indexed by the integer value of the fixture kind, see server(). The order in which
    // initTestCase() appends must therefore follow the enum values.
    QList<IrcServerFixture*> servers;
    QSslConfiguration systemDefault;
    // Never reset between rows, so a number is not handed out twice in one run. The first calls
    // give for example "reg1" and then "alice2".
    int nickCounter = 0;
};

void TestRealServers::initTestCase()
{
    // Copied before any test has the fixture's authority trusted by default.
    // untrustedCertificateIsRefused() and cleanupTestCase() go back to this copy.
    systemDefault = QSslConfiguration::defaultConfiguration();
    for (auto kind : {IrcServerFixture::Ngircd, IrcServerFixture::Inspircd}) {
        auto* fixture = new IrcServerFixture(kind, this);
        QVERIFY2(fixture->start(), qPrintable(fixture->errorString()));
        servers << fixture;
    }
}

void TestRealServers::cleanupTestCase()
{
    for (IrcServerFixture* fixture : servers)
        fixture->stop();
    QSslConfiguration::setDefaultConfiguration(systemDefault);
}

void TestRealServers::addServerRows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ngircd") << int(IrcServerFixture::Ngircd);
    QTest::newRow("inspircd") << int(IrcServerFixture::Inspircd);
}

IrcServerFixture* TestRealServers::server()
{
    QFETCH(int, kind);
    // value() gives a null pointer for an index outside the list. The "self-signed" row counts on
    // this: its kind of -1 means that no fixture is used.
    return servers.value(kind);
}

QString TestRealServers::uniqueNick(const QString& base)
{
    return base + QString::number(++nickCounter);
}

bool TestRealServers::registerBoth(IRCConnection& conn, EngineEventLog& log, const QString& nick,
                                   IrcTestClient& other, const QString& otherNick, bool tls)
{
    IrcServerFixture* s = server();
    // The second user always connects in plain text, even when tls is set; only the engine's link
    // changes. Both registrations are under way before either is waited for, so their delays
    // overlap instead of adding up.
    if (!other.connectTo(s->host(), s->plainPort()))
        return false;
    other.beginRegistration(otherNick, otherNick + " Real");
    conn.connectToServer(s->host(), tls ? s->tlsPort() : s->plainPort(), nick, nick + " Real", tls);
    return other.waitForRegistered() && log.waitFor("registered()", 10000);
}

bool TestRealServers::waitForEvent(EngineEventLog& log, const QString& pattern, int timeoutMs)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    // Looks through all events logged so far on each try, beginning at once. An event from before
    // the call counts too, and a timeout of 0 simply asks whether a matching event is already
    // there. The pattern has to fit the whole event text.
    return QTest::qWaitFor(
        [&] {
            for (const QString& event : log.events()) {
                if (re.match(event).hasMatch())
                    return true;
            }
            return false;
        },
        timeoutMs);
}

void TestRealServers::registration_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tls");
    QTest::newRow("ngircd plain") << int(IrcServerFixture::Ngircd) << false;
    QTest::newRow("ngircd TLS") << int(IrcServerFixture::Ngircd) << true;
    QTest::newRow("inspircd plain") << int(IrcServerFixture::Inspircd) << false;
    QTest::newRow("inspircd TLS") << int(IrcServerFixture::Inspircd) << true;
}

void TestRealServers::registration()
{
    QFETCH(bool, tls);
    IrcServerFixture* s = server();
    if (tls)
        IrcServerFixture::trustCaByDefault(s->caCertificates());

    IRCConnection conn;
    EngineEventLog log(&conn);
    IrcTestClient alice;
    const QString me = uniqueNick("reg");
    const QString other = uniqueNick("alice");
    // Over TLS the connection is announced once the link is encrypted.
    bool encryptedWhenAnnounced = false;
    // The slot runs while the signal is being emitted, so it catches the state at the moment of
    // the announcement. Looking after registerBoth() would only show that the link was encrypted
    // in the end. Without an SSL socket the value stays false, which is what the plain rows
    // expect.
    connect(&conn, &IRCConnection::connected, this, [&] {
        auto* ssl = conn.findChild<QSslSocket*>();
        encryptedWhenAnnounced = ssl && ssl->isEncrypted() && conn.isConnected();
    });
    QVERIFY(registerBoth(conn, log, me, alice, other, tls));
    QCOMPARE(encryptedWhenAnnounced, tls);
    QVERIFY(conn.isRegistered());
    QCOMPARE(conn.currentNick(), me);
    // mid() of an empty log is an empty list, so a missing event shows up as a failed comparison
    // and not as an access out of range.
    QCOMPARE(log.events().mid(0, 1), QStringList{"connected()"});
    QVERIFY(log.events().contains("serverMessage(Connected and registered.)"));
    // 005 is the numeric with which a server lists what it supports. It comes after the welcome,
    // hence the wait. The server name is escaped because its dots would otherwise match any
    // character.
    QVERIFY(waitForEvent(log, "serverMessage\\(:" + QRegularExpression::escape(s->serverName())
                                   + " 005 " + me + " .*\\)"));

    auto* socket = conn.findChild<QTcpSocket*>();
    QVERIFY(socket);
    // QSslSocket derives from QTcpSocket, so the search above finds either kind. The cast tells
    // which one the engine made.
    QCOMPARE(bool(qobject_cast<QSslSocket*>(socket)), tls);
    if (tls)
        QVERIFY(static_cast<QSslSocket*>(socket)->isEncrypted());
    // Asks the kernel for the option instead of the Qt object. A failed call gives -1, which
    // equals neither expected value: 60 seconds of idle time before keepalive probes, and 1 for
    // sending small writes without delay.
    const auto tcpOption = [fd = int(socket->socketDescriptor())](int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return ::getsockopt(fd, IPPROTO_TCP, name, &value, &size) == 0 ? value : -1;
    };
    QCOMPARE(tcpOption(TCP_KEEPIDLE), 60);
    QCOMPARE(tcpOption(TCP_NODELAY), 1);

    // Letters outside ASCII go out here and come back below, so the text encoding is checked in
    // both directions. In the pattern the question mark is escaped, since it would otherwise make
    // the S before it optional.
    conn.sendPrivmsg(other, QString::fromUtf8("grüße über TLS? ") + (tls ? "yes" : "no"));
    QVERIFY(!alice.waitFor(QRegularExpression(" PRIVMSG " + other + " :" +
                                              QString::fromUtf8("grüße über TLS\\? ") +
                                              (tls ? "yes" : "no") + "$")).isNull());
    alice.send("PRIVMSG " + me + QString::fromUtf8(" :zurück ✓"));
    // Both fields hold alice's nick. For a message sent to the user, the expected second field is
    // the partner in the conversation, not the user's own nick; for a channel message it is the
    // channel.
    QVERIFY(log.waitFor(QString::fromUtf8("privmsgReceived(%1|%1|zurück ✓)").arg(other)));

    conn.disconnectFromServer();
    QVERIFY(log.waitFor("disconnected()"));
}

// The holder stays connected for the whole test, which keeps the nick occupied. The engine is then
// expected to get in with an underscore added, for example "taken5_" for "taken5", and to announce
// that change before it announces the registration.
void TestRealServers::nickFallback()
{
    IrcServerFixture* s = server();
    const QString taken = uniqueNick("taken");
    IrcTestClient holder;
    QVERIFY(holder.connectTo(s->host(), s->plainPort()));
    QVERIFY(holder.registerNick(taken));

    IRCConnection conn;
    EngineEventLog log(&conn);
    conn.connectToServer(s->host(), s->plainPort(), taken, "Real", false);
    QVERIFY(log.waitFor("registered()", 10000));
    QCOMPARE(log.named("nickChanged"), QStringList{QStringLiteral("nickChanged(%1|%1_)").arg(taken)});
    QCOMPARE(conn.currentNick(), taken + "_");
    QVERIFY(log.events().indexOf("registered()") > log.events().indexOf(log.named("nickChanged").first()));

    // Registered, a change to the taken nick is refused and renames nobody.
    QSignalSpy refused(&conn, &IRCConnection::nickChangeRefused);
    conn.changeNick(taken);
    QVERIFY(refused.wait(5000));
    QCOMPARE(refused.first().first().toString(), taken);
    // The server handles one client's commands in order and names the unknown command in its error
    // reply. Once that reply is logged, any rename caused by the command before it would be in the
    // log as well, so the count below can be trusted to be final.
    conn.sendRaw("MARKER-UNKNOWN");
    QVERIFY(waitForEvent(log, ".*MARKER-UNKNOWN.*"));
    QCOMPARE(log.named("nickChanged").size(), 1);
    QCOMPARE(conn.currentNick(), taken + "_");
}

// One long conversation in which each step relies on the state left by the last. The user creates
// the channel and so is its operator, which the names list shows with "@" and which the later KICK
// needs.
void TestRealServers::channelConversation()
{
    IRCConnection conn;
    EngineEventLog log(&conn);
    IrcTestClient alice;
    const QString me = uniqueNick("chan");
    QString other = uniqueNick("alice");
    const QString room = "#" + uniqueNick("room");
    QVERIFY(registerBoth(conn, log, me, alice, other));

    // Own JOIN: the engine asks for the names itself.
    conn.joinChannel(room);
    QVERIFY(log.waitFor(QStringLiteral("namesListFinished(%1)").arg(room)));
    QVERIFY(log.events().contains(QStringLiteral("joinReceived(%1|%2)").arg(me, room)));
    QVERIFY(log.events().contains(QStringLiteral("namesList(%1|[@%2])").arg(room, me)));

    alice.send("JOIN " + room);
    QVERIFY(log.waitFor(QStringLiteral("joinReceived(%1|%2)").arg(other, room)));

    conn.sendPrivmsg(room, "hello there");
    QVERIFY(!alice.waitFor(exact(QStringLiteral(":%1!\\S+ PRIVMSG %2 :hello there").arg(me, room))).isNull());
    alice.send("PRIVMSG " + room + " :hi to the room");
    QVERIFY(log.waitFor(QStringLiteral("privmsgReceived(%1|%2|hi to the room)").arg(other, room)));

    conn.sendRaw("TOPIC " + room + " :fresh topic");
    QVERIFY(!alice.waitFor(QRegularExpression(" TOPIC " + room + " :fresh topic$")).isNull());

    const QString renamed = uniqueNick("alicia");
    alice.send("NICK " + renamed);
    QVERIFY(log.waitFor(QStringLiteral("nickChanged(%1|%2)").arg(other, renamed)));
    // The server knows alice by the new nick from here on, and every event expected below is built
    // from this variable.
    other = renamed;

    conn.sendRaw("KICK " + room + " " + other + " :out you go");
    QVERIFY(log.waitFor(QStringLiteral("kickReceived(%1|%2|%3|out you go)").arg(room, other, me)));

    alice.send("JOIN " + room);
    QVERIFY(log.waitFor(QStringLiteral("joinReceived(%1|%2)").arg(other, room)));
    alice.send("PART " + room + " :see you");
    QVERIFY(log.waitFor(QStringLiteral("partReceived(%1|%2|see you)").arg(other, room)));
    alice.send("JOIN " + room);
    QVERIFY(log.waitFor(QStringLiteral("joinReceived(%1|%2)").arg(other, room)));

    // The topic comes back as 332 on rejoin (alice keeps the channel alive).
    log.clear();
    conn.partChannel(room);
    // partChannel() was given no reason, so the text "Leaving" expected here comes from the
    // engine.
    QVERIFY(log.waitFor(QStringLiteral("partReceived(%1|%2|Leaving)").arg(me, room)));
    conn.joinChannel(room);
    QVERIFY(log.waitFor(QStringLiteral("topicReceived(%1|fresh topic)").arg(room)));

    alice.quit("gone home");
    // Only the middle of the reason is fixed, because a server may put words of its own around a
    // quit message.
    QVERIFY2(waitForEvent(log, QStringLiteral("quitReceived\\(%1\\|.*gone home.*\\)").arg(other)), qPrintable(log.events().join("\n")));

    const QString newMe = uniqueNick("chanb");
    conn.changeNick(newMe);
    QVERIFY(log.waitFor(QStringLiteral("ownNickChanged(%1)").arg(newMe)));
    QCOMPARE(conn.currentNick(), newMe);
}

// First gives alice everything a WHOIS can report: operator status, a channel and an away message.
// The numerics waited for confirm this, 381 for the operator and 306 for away. JOIN is sent before
// AWAY on the same connection, so the 306 also means that the JOIN was handled.
void TestRealServers::whois()
{
    IrcServerFixture* s = server();
    IRCConnection conn;
    EngineEventLog log(&conn);
    IrcTestClient alice;
    const QString me = uniqueNick("who");
    const QString other = uniqueNick("alice");
    const QString room = "#" + uniqueNick("whoroom");
    QVERIFY(registerBoth(conn, log, me, alice, other));
    alice.send(s->operCommand());
    QVERIFY(!alice.waitFor(QRegularExpression(" 381 ")).isNull());
    alice.send("JOIN " + room);
    alice.send("AWAY :gone fishing");
    QVERIFY(!alice.waitFor(QRegularExpression(" 306 ")).isNull());

    conn.sendWhois(other);
    QVERIFY(log.waitFor(QStringLiteral("whoisEndReceived(%1|%1)").arg(other)));
    const QStringList expected = {
        QStringLiteral("whoisUserReceived\\(%1\\|~?%1\\|127\\.0\\.0\\.1\\|%1 Real\\)").arg(other),
        QStringLiteral("whoisServerReceived\\(%1\\|%2\\|.*\\)").arg(other, QRegularExpression::escape(s->serverName())),
        QStringLiteral("whoisOperatorReceived\\(%1\\)").arg(other),
        QStringLiteral("whoisIdleReceived\\(%1\\|\\d+\\|\\d+\\)").arg(other),
        QStringLiteral("whoisChannelsReceived\\(%1\\|.*%2.*\\)").arg(other, room),
        QStringLiteral("whoisAwayReceived\\(%1\\|gone fishing\\)").arg(other),
    };
    // The end of the reply has been logged, so all its parts must be there already and a timeout
    // of 0 is enough. In the first pattern, "~?" allows for the mark a server puts before a user
    // name it could not verify.
    for (const QString& pattern : expected)
        QVERIFY2(waitForEvent(log, pattern, 0), qPrintable(pattern + "\n" + log.events().join('\n')));
}

void TestRealServers::channelList()
{
    IrcServerFixture* s = server();
    IRCConnection conn;
    EngineEventLog log(&conn);
    IrcTestClient alice;
    const QString me = uniqueNick("list");
    const QString other = uniqueNick("alice");
    const QString roomA = "#" + uniqueNick("lista");
    const QString roomB = "#" + uniqueNick("listb");
    QVERIFY(registerBoth(conn, log, me, alice, other));
    alice.send("JOIN " + roomA);
    alice.send("JOIN " + roomB);
    conn.joinChannel(roomB);
    QVERIFY(log.waitFor(QStringLiteral("namesListFinished(%1)").arg(roomB)));

    log.clear();
    conn.sendRaw("LIST");
    QVERIFY(log.waitFor("listEndReceived()"));
    const QStringList events = log.events().filter(QRegularExpression("^list"));
    QCOMPARE(events.first(), QStringLiteral("listStartReceived()"));
    QCOMPARE(events.last(), QStringLiteral("listEndReceived()"));
    QVERIFY(waitForEvent(log, QStringLiteral("listChannelReceived\\(%1\\|1\\|.*\\)").arg(roomA), 0));
    QVERIFY(waitForEvent(log, QStringLiteral("listChannelReceived\\(%1\\|2\\|.*\\)").arg(roomB), 0));

    // The totals are added up from the listed channels, not fixed, because channels other than the
    // two made here may be listed. Field 1 between the bars is the user count:
    // "listChannelReceived(#listb9|2|)" adds 2. A user in two channels counts twice.
    int channels = 0;
    int users = 0;
    for (const QString& event : log.named("listChannelReceived")) {
        ++channels;
        users += event.section('|', 1, 1).toInt();
    }
    QCOMPARE(log.named("listInfoReceived"),
             QStringList{QStringLiteral("listInfoReceived(%1|%2|%3)").arg(s->serverName()).arg(channels).arg(users)});
    QCOMPARE(conn.getTotalListChannels(), channels);
}

void TestRealServers::watch()
{
    IrcServerFixture* s = server();
    if (!s->hasWatch())
        QSKIP("this server has no WATCH");
    IRCConnection conn;
    EngineEventLog log(&conn);
    IrcTestClient alice;
    const QString me = uniqueNick("watch");
    const QString other = uniqueNick("alice");
    const QString later = uniqueNick("bob");
    QVERIFY(registerBoth(conn, log, me, alice, other));

    conn.sendWatch(other, true);   // 604, online now
    conn.sendWatch(later, true);   // 605, offline now
    // Replies come in the order of the requests. Once the second nick's status is there, the first
    // one's must be too, so it is only looked up.
    QVERIFY(log.waitFor(QStringLiteral("watchStatus(%1|false)").arg(later)));
    QVERIFY(log.events().contains(QStringLiteral("watchStatus(%1|true)").arg(other)));

    IrcTestClient bob;
    QVERIFY(bob.connectTo(s->host(), s->plainPort()));
    QVERIFY(bob.registerNick(later));
    QVERIFY(log.waitFor(QStringLiteral("watchStatus(%1|true)").arg(later)));   // 600
    bob.quit();
    // Four notices in all: one for each nick added, then bob arriving and bob leaving. The exact
    // list below would also show a repeated or swapped notice.
    QTRY_COMPARE(log.named("watchStatus").size(), 4);
    QCOMPARE(log.named("watchStatus"),
             (QStringList{QStringLiteral("watchStatus(%1|true)").arg(other),
                          QStringLiteral("watchStatus(%1|false)").arg(later),
                          QStringLiteral("watchStatus(%1|true)").arg(later),
                          QStringLiteral("watchStatus(%1|false)").arg(later)}));

    conn.sendWatch(later, false);  // 602: not a status notice
    conn.sendRaw("MARKER-UNKNOWN");
    // The reply to the unknown command comes after the reply to the removal, so a status notice
    // wrongly made from the latter would already be counted below.
    QVERIFY(waitForEvent(log, ".*MARKER-UNKNOWN.*"));
    QCOMPARE(log.named("watchStatus").size(), 4);
}

void TestRealServers::serverPingIsAnswered()
{
    QFETCH(int, kind);
    // A server of its own, since pings every second would get into the logs of the tests that use
    // the shared ones. The proxy stands between it and the engine because the engine's log does
    // not show what was sent.
    IrcServerFixture quick{static_cast<IrcServerFixture::Kind>(kind)};
    quick.setPingFrequency(1);
    QVERIFY2(quick.start(), qPrintable(quick.errorString()));

    RecordingProxy proxy;
    QVERIFY(proxy.listen(quick.plainPort()));

    IRCConnection conn;
    EngineEventLog log(&conn);
    conn.connectToServer(quick.host(), proxy.port(), uniqueNick("ping"), "Real", false);
    QVERIFY(log.waitFor("registered()", 10000));
    const QString ping = "rawMessageReceived(PING :" + quick.serverName() + ")";
    QVERIFY(log.waitFor(ping, 15000));
    // The line ends on both sides make sure that PONG is a complete line of its own with exactly
    // the server's name. The check is retried because the bytes may reach the proxy after the PING
    // was logged.
    QTRY_VERIFY(proxy.fromClient.contains("\r\nPONG :" + quick.serverName().toUtf8() + "\r\n"));
    QVERIFY(conn.isConnected());
    QVERIFY(log.named("errorOccurred").isEmpty());
    // The proxy relays nothing while a destroyed engine waits for its QUIT to
    // be answered: close first.
    conn.disconnectFromServer();
    QTRY_VERIFY(!conn.isConnected());
}

void TestRealServers::untrustedCertificateIsRefused_data()
{
    addServerRows();
    QTest::newRow("self-signed") << -1;
}

// A certificate the system does not trust ends the attempt in the handshake:
// never announced as connected, and nothing of the registration sent.
void TestRealServers::untrustedCertificateIsRefused()
{
    IrcServerFixture* s = server();
    SelfSignedTlsServer selfSigned;
    QString error;
    if (!s)
        QVERIFY2(selfSigned.start(&error), qPrintable(error));
    // An earlier TLS row of registration() may have left the fixture's authority trusted by
    // default, and its certificate would then be accepted here.
    QSslConfiguration::setDefaultConfiguration(systemDefault);
    RecordingProxy proxy;
    QVERIFY(proxy.listen(s ? s->tlsPort() : selfSigned.serverPort()));

    IRCConnection conn;
    EngineEventLog log(&conn);
    conn.connectToServer(QStringLiteral("127.0.0.1"), proxy.port(), uniqueNick("tls"), "Real", true);
    // The socket has to exist as soon as connectToServer() returns. No event loop runs before the
    // slot below is attached, so the connected signal cannot slip past it.
    auto* ssl = conn.findChild<QSslSocket*>();
    QVERIFY(ssl);
    bool tcpUp = false;
    bool connectedInHandshake = false;
    // QSslSocket emits connected when the TCP link is up, before encryption. This is the moment at
    // which an engine that looked only at TCP would already call itself connected.
    connect(ssl, &QSslSocket::connected, this, [&] {
        tcpUp = true;
        connectedInHandshake = conn.isConnected();
    });
    QVERIFY(log.waitForName("errorOccurred", 10000));
    QTRY_VERIFY(ssl->state() == QAbstractSocket::UnconnectedState);
    // Gives a late event time to arrive, since the checks that follow are mostly about things that
    // must not have happened.
    QTest::qWait(100);
    QVERIFY(tcpUp);
    QVERIFY(!connectedInHandshake);
    QVERIFY(!conn.isConnected());
    QVERIFY(!conn.isRegistered());
    QVERIFY2(log.named("connected").isEmpty() && log.named("disconnected").isEmpty(),
             qPrintable(log.events().join('\n')));
    QVERIFY(!proxy.fromClient.isEmpty()); // the handshake did start
    QVERIFY(!proxy.fromClient.contains("NICK"));
    QVERIFY(!proxy.fromClient.contains("USER"));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRealServers)
#include "tst_realservers.moc"
