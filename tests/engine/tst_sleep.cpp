// The two operating-system services of a connection: TCP keep-alive options
// on the socket, and the sleep lock taken from a login manager on the system
// bus (here a fake one on a private bus that this test starts).
#include "EngineEventLog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Stands in for the login manager on the bus. Inhibit hands out the write end of a pipe as the
// lock and keeps the read end, which shows when the lock has been let go. QDBusContext is needed
// to answer with a D-Bus error.
class FakeLoginManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Call
    {
        QStringList args;
        int readEnd = -1; // hangs up once every copy of the lock is closed
    };
    // Grows over the whole run and is not cleared between tests, so tests compare with the size at
    // their start. Granted locks are recorded, refused requests are not.
    QList<Call> calls;
    bool refuse = false;

    ~FakeLoginManager() override
    {
        for (const Call& call : calls)
            ::close(call.readEnd);
    }

    // With a timeout of 0, poll just reports the present state. Nothing is written to the pipe, so
    // an event here means the hang-up that follows the closing of the last write end.
    bool released(int index) const
    {
        pollfd p{calls.at(index).readEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        if (refuse) {
            // The error takes the place of the normal reply, so the empty descriptor returned next
            // is not sent.
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("not allowed"));
            return {};
        }
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        calls.append({{what, who, why, mode}, fds[0]});
        // The object holds its own duplicate, so the original write end has to be closed here. If
        // it stayed open, the pipe would not hang up and released() would remain false.
        QDBusUnixFileDescriptor lock(fds[1]); // duplicates
        ::close(fds[1]);
        return lock;
    }
};

class TestSleep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void tcpKeepAliveOptions_data();
    void tcpKeepAliveOptions();
    void lockHeldWhileConnected();
    void lockReleasedWhenServerCloses();
    void failedReconnectReleasesLock_data();
    void failedReconnectReleasesLock();
    void managerUnavailable_data();
    void managerUnavailable();

private:
    // Returns once the server has seen USER. By then the connection is up, but its registration
    // has not been answered.
    static bool openSession(FakeIrcServer& server, IRCConnection& conn,
                            const QString& host = QStringLiteral("127.0.0.1"));

    QProcess bus;
    FakeLoginManager manager;
    QString busAddress;
};

void TestSleep::initTestCase()
{
    // Printing the address to stdout lets the test read it below, and without forking the daemon
    // stays a child that cleanup can terminate.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(bus.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 5000);
    busAddress = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(!busAddress.isEmpty());
    // Before the engine's first look at the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.toUtf8());

    // A named connection of its own keeps the fake service apart from the connection the engine
    // uses.
    QDBusConnection service = QDBusConnection::connectToBus(busAddress, "fake-login1");
    QVERIFY(service.isConnected());
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object.
    QVERIFY(service.registerObject("/org/freedesktop/login1", &manager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService("org.freedesktop.login1"));
}

void TestSleep::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus("fake-login1");
    bus.terminate();
    bus.waitForFinished(5000);
}

void TestSleep::init()
{
    // Runs before each test row, so a refusal set by one row does not carry over to the next.
    manager.refuse = false;
}

bool TestSleep::openSession(FakeIrcServer& server, IRCConnection& conn, const QString& host)
{
    if (!server.listen())
        return false;
    conn.connectToServer(host, server.port(), "me", "Real", false);
    return server.waitForLine(QRegularExpression("^USER "));
}

// By name the socket is still looking the host up when connectToServer
// returns; options set then would be lost.
void TestSleep::tcpKeepAliveOptions_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("address") << "127.0.0.1";
    QTest::newRow("name") << "localhost";
}

void TestSleep::tcpKeepAliveOptions()
{
    QFETCH(QString, host);
    FakeIrcServer server;
    IRCConnection conn;
    QVERIFY(openSession(server, conn, host));
    auto* socket = conn.findChild<QTcpSocket*>();
    QVERIFY(socket);
    const int fd = int(socket->socketDescriptor());
    QVERIFY(fd >= 0);

    const auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
    };
    // The first probe goes out after 60 idle seconds and the next ones 10 seconds apart. After 5
    // without an answer the kernel gives up, so a dead link is noticed after about 60 + 5 × 10 =
    // 110 seconds.
    QCOMPARE(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPCNT), 5);
    QCOMPARE(option(IPPROTO_TCP, TCP_NODELAY), 1);
    QVERIFY(server.hangUp(conn));
}

void TestSleep::lockHeldWhileConnected()
{
    const qsizetype before = manager.calls.size();
    FakeIrcServer first;
    IRCConnection conn;
    QVERIFY(openSession(first, conn));
    // The lock is requested over the bus and may arrive after the session is open, so the count is
    // polled.
    QTRY_COMPARE(manager.calls.size(), before + 1);
    QCOMPARE(manager.calls.last().args,
             (QStringList{"idle", "Velkoro", "Connected to an IRC server", "block"}));
    // The new call sits at the old size: with 2 calls before, the size becomes 3 and the index is
    // 2.
    const int index = int(before);

    // Moving to another server while connected keeps the one lock.
    FakeIrcServer second;
    QVERIFY(second.listen());
    conn.connectToServer(second.host(), second.port(), "me", "Real", false);
    QVERIFY(second.waitForLine(QRegularExpression("^USER ")));
    QVERIFY(first.waitForClientClosed());
    // Gives a second request or a late release time to show up before the checks that neither
    // happened.
    QTest::qWait(100);
    QCOMPARE(manager.calls.size(), before + 1);
    QVERIFY(!manager.released(index));

    conn.disconnectFromServer();
    QTRY_VERIFY(manager.released(index));
    // Disconnecting must not lead to a new request either, so the count is checked once more after
    // a pause.
    QTest::qWait(50);
    QCOMPARE(manager.calls.size(), before + 1);
}

void TestSleep::lockReleasedWhenServerCloses()
{
    const qsizetype before = manager.calls.size();
    FakeIrcServer server;
    IRCConnection conn;
    QVERIFY(openSession(server, conn));
    QTRY_COMPARE(manager.calls.size(), before + 1);
    // Here the server ends the connection, without a call to disconnectFromServer. The lock must
    // be let go all the same.
    server.closeClient();
    QTRY_VERIFY(manager.released(int(before)));
}

void TestSleep::failedReconnectReleasesLock_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("refused") << false;
    QTest::newRow("TLS handshake fails") << true;
}

// The lock carries over to the next server while it connects; an attempt
// that fails gives it up.
void TestSleep::failedReconnectReleasesLock()
{
    QFETCH(bool, tls);
    const qsizetype before = manager.calls.size();
    FakeIrcServer server;
    IRCConnection conn;
    QVERIFY(openSession(server, conn));
    QTRY_COMPARE(manager.calls.size(), before + 1);

    // The log starts after the first session is open, so a "connected" in it could come only from
    // the second attempt.
    EngineEventLog log(&conn);
    FakeIrcServer plainText;
    quint16 port = 0;
    if (tls) {
        // Plain text where the TLS handshake is due.
        QVERIFY(plainText.listen());
        // The text goes out as soon as the client connects, so the engine reads it where it
        // expects the server's part of the handshake.
        connect(&plainText, &FakeIrcServer::clientConnected, this,
                [&plainText] { plainText.sendRaw(QByteArray(64, 'x') + "\r\n"); });
        port = plainText.port();
    } else {
        // The probe finds a free port and stops listening when it leaves this block, so the
        // connection attempt below is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    conn.connectToServer("127.0.0.1", port, "me", "Real", tls);
    QVERIFY(log.waitForName("errorOccurred"));
    QTRY_VERIFY(manager.released(int(before)));
    QVERIFY(log.named("connected").isEmpty());
}

void TestSleep::managerUnavailable_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::newRow("refuses") << true;
    QTest::newRow("absent") << false;
}

void TestSleep::managerUnavailable()
{
    QFETCH(bool, refuse);
    manager.refuse = refuse;
    // This gets the connection opened in initTestCase by its name; it does not open another one.
    QDBusConnection service = QDBusConnection(QStringLiteral("fake-login1"));
    if (!refuse)
        QVERIFY(service.unregisterService("org.freedesktop.login1"));

    const qsizetype before = manager.calls.size();
    FakeIrcServer server;
    IRCConnection conn;
    EngineEventLog log(&conn);
    QVERIFY(openSession(server, conn));
    // Registration has to go through as usual, since the lock is an extra that the session must
    // not depend on.
    QVERIFY(server.acceptRegistration("me"));
    QVERIFY(log.waitFor("registered()"));
    QTest::qWait(100);
    // Both rows leave the count unchanged: a refusal is not recorded, and without the service name
    // the request does not reach the manager.
    QCOMPARE(manager.calls.size(), before);
    QVERIFY(log.named("errorOccurred").isEmpty());
    conn.disconnectFromServer();
    QVERIFY(log.named("errorOccurred").isEmpty());

    // Puts the name back on the bus so that the fake manager can be reached again after this row.
    if (!refuse)
        QVERIFY(service.registerService("org.freedesktop.login1"));
}

QTEST_GUILESS_MAIN(TestSleep)
#include "tst_sleep.moc"
