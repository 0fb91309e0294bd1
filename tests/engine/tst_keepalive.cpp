// Keep-alive PING and ping timeout on a fake clock; the engine's own timer
// drives the checks, only shortened from its 10 s tick.
#include "EngineEventLog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"

#include <QTimer>
#include <QtTest>

// init() and cleanup() run around each test, so each one starts with a new server, engine and log.
// Time has two sides here: the engine reads fakeNow for its decisions, while its timer still fires
// in real time.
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
    // The time is an offset from the start value of the clock, not a step from the last reading.
    void advanceTo(qint64 ms, int settleMs = 80);

    FakeIrcServer* server = nullptr;
    IRCConnection* conn = nullptr;
    EngineEventLog* log = nullptr;
    qint64 fakeNow = 1'000'000;
};

void TestKeepAlive::init()
{
    fakeNow = 1'000'000;
    server = new FakeIrcServer(this);
    QVERIFY(server->listen());
    conn = new IRCConnection(this);
    // The lambda reads the member at each call, so a later change of fakeNow reaches the engine at
    // once. It is set before connecting so that the connection starts on the fake clock.
    conn->setClock([this] { return fakeNow; });
    log = new EngineEventLog(conn, this);
    conn->connectToServer(server->host(), server->port(), "me", "Real", false);
    QVERIFY(server->acceptRegistration("me"));
    QVERIFY(log->waitFor("registered()"));

    // findChild() returns whichever timer it meets first; the interval check below confirms that
    // it is the 10 s one before it is shortened.
    auto* timer = conn->findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 10'000);
    timer->setInterval(10);
}

void TestKeepAlive::cleanup()
{
    // The result is kept and checked last, because a failing QVERIFY returns at once and would
    // skip the deletes. conn is null when init() stopped early.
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

// Lets the shortened timer tick a few times at the given clock reading.
void TestKeepAlive::advanceTo(qint64 ms, int settleMs)
{
    fakeNow = 1'000'000 + ms;
    QTest::qWait(settleMs);
}

void TestKeepAlive::pingAfterIdleThenTimeout()
{
    // At exactly 60 s of silence nothing is sent yet; one millisecond more brings the PING.
    advanceTo(60'000);
    QCOMPARE(pingCount(), 0);
    advanceTo(60'001, 0);
    QTRY_COMPARE(pingCount(), 1);
    const QString ping = server->lines().last();
    QVERIFY2(QRegularExpression("^PING :\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(ping).hasMatch(),
             qPrintable(ping));

    // The PING left at 60'001, so 105'001 is exactly 45 s later and still within the limit.
    advanceTo(60'001 + 45'000);
    QCOMPARE(pingCount(), 1);
    QVERIFY(conn->isConnected());
    QVERIFY(log->named("errorOccurred").isEmpty());

    advanceTo(60'001 + 45'001, 0);
    QVERIFY(log->waitFor("errorOccurred(Ping timeout: no response to PING for 45s)"));
    QVERIFY(log->waitFor("disconnected()"));
    QVERIFY(server->waitForClientClosed());
    // Checked after the client has closed, when no further line can arrive: a timed-out connection
    // is dropped without a QUIT.
    QCOMPARE(server->indexOfLine(QRegularExpression("^QUIT")), -1);
}

void TestKeepAlive::dataCancelsPendingPing()
{
    // This PING would time out after 106'000. The line arriving at 100'000 clears it, so 150'000
    // passes without an error, and the next PING is due at 160'001, counted from that line.
    advanceTo(61'000, 0);
    QTRY_COMPARE(pingCount(), 1);
    advanceTo(100'000);
    server->sendLine(":srv PONG srv :whatever");
    QVERIFY(log->waitFor("rawMessageReceived(:srv PONG srv :whatever)"));

    advanceTo(150'000);
    QVERIFY(log->named("errorOccurred").isEmpty());
    QCOMPARE(pingCount(), 1);
    advanceTo(160'001, 0);
    QTRY_COMPARE(pingCount(), 2);
    QVERIFY(conn->isConnected());
}

// Sending counts as activity too: the write at 50'000 moves the next PING from 60'001 to 110'001.
void TestKeepAlive::writesHoldOffPing()
{
    advanceTo(50'000);
    conn->sendRaw("PRIVMSG #room :still here");
    advanceTo(61'000);
    QCOMPARE(pingCount(), 0);
    advanceTo(110'001, 0);
    QTRY_COMPARE(pingCount(), 1);
}

QTEST_GUILESS_MAIN(TestKeepAlive)
#include "tst_keepalive.moc"
