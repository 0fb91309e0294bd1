// Keep-alive PING and ping timeout on a fake clock; the engine's own timer
// drives the checks, only shortened from its 10 s tick.
#include "EngineEventLog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"
#include "SocketBytes.h"

#include <QTimer>
#include <QtTest>

// A real engine registers on a loopback server, and the tests then move time by writing fakeNow,
// which the engine reads through a lambda. Its timer keeps running in the event loop, so a new
// reading takes effect at the next tick, and a counter on the same timer tells when that has
// happened. Times passed to the helpers are offsets from the clock value at registration. Silence
// is proved by an unchanged byte count on the socket, action by lines on the server or logged
// signals.
class TestKeepAlive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pingAfterIdleThenTimeout();
    void dataCancelsPendingPing();
    void writesHoldOffPing();

private:
    int pingCount() const;
    bool advanceTo(qint64 ms, bool settle = true);
    bool quietAt(qint64 ms);

    FakeIrcServer* server = nullptr;
    IRCConnection* conn = nullptr;
    EngineEventLog* log = nullptr;
    qint64 fakeNow = 1'000'000;
    int ticks = 0;
};

void TestKeepAlive::init()
{
    fakeNow = 1'000'000;
    server = new FakeIrcServer(this);
    QVERIFY(server->listen());
    conn = new IRCConnection(this);
    // Set before connecting, so that times noted during registration come from the fake clock too.
    conn->setClock([this] { return fakeNow; });
    log = new EngineEventLog(conn, this);
    conn->connectToServer(server->host(), server->port(), "me", "Real", false);
    QVERIFY(server->acceptRegistration("me"));
    QVERIFY(log->waitFor("registered()"));

    auto* timer = conn->findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    // Checked before it is shortened, since the tests would pass at 10 ms whatever the real tick
    // was.
    QCOMPARE(timer->interval(), 10'000);
    timer->setInterval(10);
    // Connected after the engine's own check, so a tick counts once checked.
    ticks = 0;
    connect(timer, &QTimer::timeout, this, [this] { ++ticks; });
}

void TestKeepAlive::cleanup()
{
    // A failed QVERIFY returns at once, so the result is kept until the objects are gone. conn is
    // null if init() stopped early.
    const bool hungUp = !conn || server->hangUp(*conn);
    delete conn;
    delete log;
    delete server;
    conn = nullptr;
    log = nullptr;
    server = nullptr;
    QVERIFY(hungUp);
}

int TestKeepAlive::pingCount() const
{
    int count = 0;
    for (const QString& line : server->lines())
        count += line.startsWith("PING :");
    return count;
}

// Sets the clock; settled, the engine has also checked it twice since.
bool TestKeepAlive::advanceTo(qint64 ms, bool settle)
{
    // Unsettled calls return at once; the caller then waits for the effect itself.
    fakeNow = 1'000'000 + ms;
    const int before = ticks;
    return !settle || QTest::qWaitFor([&] { return ticks >= before + 2; }, 5000);
}

// The engine checked the clock at this reading and wrote nothing.
bool TestKeepAlive::quietAt(qint64 ms)
{
    // Read before the clock moves, so a write at the first tick counts. A negative reading fails
    // the check.
    const qint64 before = SocketBytes::given(*conn);
    return before >= 0 && advanceTo(ms) && SocketBytes::given(*conn) == before;
}

void TestKeepAlive::pingAfterIdleThenTimeout()
{
    QVERIFY(quietAt(60'000));
    advanceTo(60'001, false);
    QTRY_COMPARE(pingCount(), 1);
    const QString ping = server->lines().last();
    QVERIFY2(QRegularExpression("^PING :\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(ping).hasMatch(),
             qPrintable(ping));

    // The clock stood at 60,001 when the PING went out, so 105,001 is still in time and 105,002 is
    // too late.
    QVERIFY(quietAt(60'001 + 45'000));
    QCOMPARE(pingCount(), 1);
    QVERIFY(conn->isConnected());
    QVERIFY(log->named("errorOccurred").isEmpty());

    advanceTo(60'001 + 45'001, false);
    QVERIFY(log->waitFor("errorOccurred(Ping timeout: no response to PING for 45s)"));
    QVERIFY(log->waitFor("disconnected()"));
    QVERIFY(server->waitForClientClosed());
    QCOMPARE(server->indexOfLine(QRegularExpression("^QUIT")), -1);
}

void TestKeepAlive::dataCancelsPendingPing()
{
    advanceTo(61'000, false);
    QTRY_COMPARE(pingCount(), 1);
    QVERIFY(advanceTo(100'000));
    server->sendLine(":srv PONG srv :whatever");
    QVERIFY(log->waitFor("rawMessageReceived(:srv PONG srv :whatever)"));

    // The first PING would have timed out after 106,000. The data at 100,000 also restarts the
    // idle time, so the next PING is due at 160,001.
    QVERIFY(quietAt(150'000));
    QVERIFY(log->named("errorOccurred").isEmpty());
    QCOMPARE(pingCount(), 1);
    advanceTo(160'001, false);
    QTRY_COMPARE(pingCount(), 2);
    QVERIFY(conn->isConnected());
}

void TestKeepAlive::writesHoldOffPing()
{
    QVERIFY(quietAt(50'000));
    conn->sendRaw("PRIVMSG #room :still here");
    // Without the write at 50,000 a PING would be due by now; counted from it, the idle time runs
    // out at 110,001.
    QVERIFY(quietAt(61'000));
    QCOMPARE(pingCount(), 0);
    advanceTo(110'001, false);
    QTRY_COMPARE(pingCount(), 1);
}

QTEST_GUILESS_MAIN(TestKeepAlive)
#include "tst_keepalive.moc"
