// Every stage of a connection attempt ends after its timeout, on a fake clock
// with the engine's check tick shortened: a TCP connect that is never
// accepted, a TLS hello that is never answered, a registration that is
// never welcomed.
#include "EngineEventLog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"

#include <QSslSocket>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port whose listen queue is full: the kernel drops further SYNs,
// so a connect to it stays in the TCP connect stage.
class FullListenQueue
{
public:
    FullListenQueue()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(fd, 0) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return;
        port = ntohs(addr.sin_port);
        // Connections the kernel completes fill the queue; nobody accepts them.
        for (int i = 0; i < 4; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, port);
            fillers.push_back(std::move(filler));
        }
    }
    ~FullListenQueue()
    {
        fillers.clear();
        if (fd >= 0)
            ::close(fd);
    }

    quint16 port = 0;

private:
    int fd = -1;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
};

} // namespace

class TestConnectTimeout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void stageTimesOut_data();
    void stageTimesOut();
    void eachStageHasItsOwnTime();
    void registeredConnectionHasNoStageTimeout();

private:
    // An engine on the fake clock whose checks tick every 10 ms.
    std::unique_ptr<IRCConnection> newEngine();
    void advanceBy(qint64 ms, int settleMs = 80);

    qint64 fakeNow = 0;
};

void TestConnectTimeout::init()
{
    fakeNow = 1'000'000;
}

std::unique_ptr<IRCConnection> TestConnectTimeout::newEngine()
{
    auto conn = std::make_unique<IRCConnection>();
    conn->setClock([this] { return fakeNow; });
    conn->findChild<QTimer*>()->setInterval(10);
    return conn;
}

void TestConnectTimeout::advanceBy(qint64 ms, int settleMs)
{
    fakeNow += ms;
    QTest::qWait(settleMs);
}

void TestConnectTimeout::stageTimesOut_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("error");
    QTest::newRow("TCP connect") << "connect" << false
                                 << "No answer to the TCP connection request within 30s";
    // The fake server never answers the TLS hello.
    QTest::newRow("TLS handshake") << "tls" << true << "No answer to the TLS handshake within 30s";
    QTest::newRow("registration") << "registration" << false << "No answer to the registration within 30s";
}

void TestConnectTimeout::stageTimesOut()
{
    QFETCH(QString, stage);
    QFETCH(bool, tls);
    QFETCH(QString, error);

    FakeIrcServer server;
    QVERIFY(server.listen());
    FullListenQueue full;
    QVERIFY(stage != "connect" || full.port);
    const quint16 port = stage == "connect" ? full.port : server.port();

    auto conn = newEngine();
    EngineEventLog log(conn.get());
    conn->connectToServer(server.host(), port, "me", "Real", tls);
    auto* socket = conn->findChild<QTcpSocket*>();
    if (stage == "connect") {
        QTest::qWait(300);
        QCOMPARE(socket->state(), QAbstractSocket::ConnectingState);
    } else if (stage == "tls") {
        QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
    } else {
        QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^USER "))));
    }
    QVERIFY(conn->isConnecting() == (stage != "registration"));

    advanceBy(30'000);
    QVERIFY(log.named(QStringLiteral("errorOccurred")).isEmpty());
    advanceBy(1, 0);
    QVERIFY(log.waitFor(QStringLiteral("connectionFailed(%1)").arg(error)));
    // A link already up ends as any link does.
    const QStringList expected = stage == "registration"
        ? QStringList{"connected()", "errorOccurred(" + error + ")", "disconnected()",
                      "connectionFailed(" + error + ")"}
        : QStringList{"errorOccurred(" + error + ")", "connectionFailed(" + error + ")"};
    const QRegularExpression lifecycle(QStringLiteral("^(connected|disconnected|errorOccurred|connectionFailed)\\("));
    QCOMPARE(log.events().filter(lifecycle), expected);
    QVERIFY(!conn->isConnected());
    QVERIFY(!conn->isConnecting());
    QVERIFY(!conn->findChild<QTimer*>()->isActive());
    if (server.clientCount() > 0)
        QVERIFY(server.waitForClientClosed());
}

// The registration gets its 30 s from the moment the link is up, not from
// the connect.
void TestConnectTimeout::eachStageHasItsOwnTime()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    auto conn = newEngine();
    EngineEventLog log(conn.get());
    conn->connectToServer(server.host(), server.port(), "me", "Real", false);
    advanceBy(20'000, 0); // the clock moves on while the TCP connect is under way
    QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^USER "))));
    advanceBy(25'000);
    QVERIFY(log.named(QStringLiteral("errorOccurred")).isEmpty());
    QVERIFY(conn->isConnected());
    advanceBy(5'001, 0);
    QVERIFY(log.waitForName(QStringLiteral("connectionFailed")));
    QVERIFY(server.waitForClientClosed());
}

void TestConnectTimeout::registeredConnectionHasNoStageTimeout()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    auto conn = newEngine();
    EngineEventLog log(conn.get());
    conn->connectToServer(server.host(), server.port(), "me", "Real", false);
    QVERIFY(server.acceptRegistration("me"));
    QVERIFY(log.waitFor(QStringLiteral("registered()")));
    // Traffic keeps the keep-alive quiet; only a stage timeout could strike.
    for (int i = 0; i < 4; ++i) {
        server.sendLine(QStringLiteral("NOTICE me :tick"));
        QVERIFY(log.waitFor(QStringLiteral("rawMessageReceived(NOTICE me :tick)")));
        log.clear();
        advanceBy(20'000);
    }
    QVERIFY(log.named(QStringLiteral("errorOccurred")).isEmpty());
    QVERIFY(conn->isConnected());
    QVERIFY(server.hangUp(*conn));
}

QTEST_GUILESS_MAIN(TestConnectTimeout)
#include "tst_connecttimeout.moc"
