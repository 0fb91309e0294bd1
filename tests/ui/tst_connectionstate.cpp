// What the window tells of a connection while it starts, fails and ends:
// the status bar from Connect on, the failure's reason kept there, the quiet
// end after the user's own Disconnect, the QUIT the old server gets when the
// user connects elsewhere, and one connect dialog at a time.

#include "ConnectDialog.h"
#include "FakeIrcServer.h"
#include "Gestures.h"
#include "IrcServerFixture.h"
#include "MainWindowProbe.h"

#include <QDir>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestConnectionState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusBarFromConnectToFailure_data();
    void statusBarFromConnectToFailure();
    void ownDisconnectEndsQuietly_data();
    void ownDisconnectEndsQuietly();
    void connectingElsewhereSaysQuitFirst();
    void connectDialogOpensOnce();

private:
    QString stateText() const { return probe->connectionState()->text(); }
    QStringList serverRows() const { return probe->rows(QStringLiteral("Server")); }
    QStringList errorRows() const { return serverRows().filter(QStringLiteral("|*** Error: ")); }
    bool connectToFake(FakeIrcServer& server, const QString& nick);
    // When VELKORO_SHOT_DIR names a folder, the window as a person sees it goes there.
    void keepShot(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("VELKORO_SHOT_DIR");
        if (dir.isEmpty() || !QDir().mkpath(dir))
            return;
        QTest::qWait(50); // the status bar lays out its new text first
        window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    void advanceBy(qint64 ms) { fakeNow += ms; }

    std::unique_ptr<IrcServerFixture> ircd;
    std::unique_ptr<FakeIrcServer> fake;
    std::unique_ptr<FakeIrcServer> elsewhere;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
    qint64 fakeNow = 0;
};

void TestConnectionState::initTestCase()
{
    // Its certificate is not trusted here: the handshake is refused.
    ircd = std::make_unique<IrcServerFixture>(IrcServerFixture::Ngircd);
    if (!ircd->start())
        QFAIL(qPrintable(ircd->errorString()));
}

void TestConnectionState::init()
{
    MainWindowProbe::forgetStoredServers();
    fakeNow = 1'000'000;
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    // The stage timeouts on a fake clock, checked every 10 ms.
    probe->connection()->setClock([this] { return fakeNow; });
    probe->connection()->findChild<QTimer*>()->setInterval(10);
    window->show();
    fake = std::make_unique<FakeIrcServer>();
    elsewhere = std::make_unique<FakeIrcServer>();
    QVERIFY(fake->listen());
    QVERIFY(elsewhere->listen());
}

void TestConnectionState::cleanup()
{
    if (probe)
        FakeIrcServer::hangUpEach({fake.get(), elsewhere.get()}, *probe->connection());
    probe.reset();
    window.reset();
    fake.reset();
    elsewhere.reset();
}

bool TestConnectionState::connectToFake(FakeIrcServer& server, const QString& nick)
{
    return probe->connectVia(server.host(), server.port(), nick) && server.waitForClient()
        && server.acceptRegistration(nick)
        && QTest::qWaitFor([this] { return probe->connection()->isRegistered(); }, 5000);
}

void TestConnectionState::statusBarFromConnectToFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure"); // empty: whatever the socket says
    QTest::newRow("TLS hello never answered") << "silent tls"
                                              << "no answer to the TLS handshake within 30s";
    QTest::newRow("never welcomed") << "silent irc" << "no answer to the registration within 30s";
    QTest::newRow("connection refused") << "refused" << "connection refused";
    QTest::newRow("certificate refused") << "untrusted" << "";
}

// From Connect until connected or failed the status bar says where it is
// connecting; after a failure it keeps the reason the Server tab gave.
void TestConnectionState::statusBarFromConnectToFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);

    quint16 port = fake->port();
    QString host = fake->host();
    if (kind == "refused") {
        QTcpServer probePort;
        QVERIFY(probePort.listen(QHostAddress::LocalHost, 0));
        port = probePort.serverPort();
    } else if (kind == "untrusted") {
        host = ircd->host();
        port = ircd->tlsPort();
    }
    const bool tls = kind == "silent tls" || kind == "untrusted";
    QVERIFY(probe->connectVia(host, port, QStringLiteral("me"), QString(), tls));
    const QString connecting = QStringLiteral("Connecting to %1:%2...").arg(host).arg(port);
    if (kind.startsWith("silent")) {
        QCOMPARE(stateText(), connecting);
        if (kind == "silent tls")
            keepShot(QStringLiteral("status-connecting"));
        QVERIFY(fake->waitForClient());
        if (kind == "silent irc") {
            QVERIFY(fake->waitForLine(QRegularExpression(QStringLiteral("^USER "))));
            QTRY_VERIFY(stateText().startsWith(QStringLiteral("Connected to ")));
        }
        QTest::qWait(50);
        QVERIFY(errorRows().isEmpty());
        advanceBy(30'001);
    }
    QTRY_VERIFY_WITH_TIMEOUT(stateText().startsWith(QStringLiteral("Connection failed: ")), 10000);
    QCOMPARE(errorRows().size(), 1);
    const QString error = errorRows().first().section(QStringLiteral("*** Error: "), 1);
    if (!failure.isEmpty())
        QCOMPARE(stateText(), QStringLiteral("Connection failed: ") + failure);
    QCOMPARE(stateText().section(QStringLiteral("Connection failed: "), 1).toLower(), error.toLower());
    if (kind == "silent tls" || kind == "untrusted")
        keepShot(QStringLiteral("status-failed-") + kind.section(QLatin1Char(' '), -1));
    QVERIFY(!probe->connection()->isConnected());
    QVERIFY(!probe->connection()->isConnecting());

    // Until the next Connect; Disconnect leaves plain "Disconnected".
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Disconnect")));
    QCOMPARE(stateText(), QStringLiteral("Disconnected"));
}

void TestConnectionState::ownDisconnectEndsQuietly_data()
{
    QTest::addColumn<bool>("serverHangsUp");
    QTest::newRow("server hangs up on QUIT") << true;
    QTest::newRow("server sends on, then hangs up") << false;
}

// Server > Disconnect: the server's close after our QUIT is no error, and
// what it sends before closing reaches no tab.
void TestConnectionState::ownDisconnectEndsQuietly()
{
    QFETCH(bool, serverHangsUp);
    fake->setHangUpOnQuit(serverHangsUp);
    QVERIFY(connectToFake(*fake, QStringLiteral("me")));
    const qsizetype rowsBefore = serverRows().size();

    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Disconnect")));
    QVERIFY(fake->waitForLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))));
    if (!serverHangsUp) {
        fake->sendRaw(":srv PING :during-quit\r\nPING :bare\r\n:me!u@h JOIN #room\r\n"
                      ":alice!u@h PRIVMSG me :are you there?\r\n");
        QTest::qWait(100);
        fake->closeClient();
    }
    QTRY_COMPARE(serverRows().mid(rowsBefore), QStringList{"|*** Disconnected."});
    QCOMPARE(stateText(), QStringLiteral("Disconnected"));
    QVERIFY(!probe->hasTab(QStringLiteral("#room")));
    QVERIFY(!probe->hasTab(QStringLiteral("alice")));
    QCOMPARE(fake->indexOfLine(QRegularExpression(QStringLiteral("^PONG"))), -1);
}

// Connecting to another server while connected: the old server gets our
// QUIT before its link closes, then the new connection starts.
void TestConnectionState::connectingElsewhereSaysQuitFirst()
{
    QVERIFY(connectToFake(*fake, QStringLiteral("me")));
    bool oldHadQuit = false;
    connect(elsewhere.get(), &FakeIrcServer::clientConnected, this, [this, &oldHadQuit] {
        oldHadQuit = fake->indexOfLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))) >= 0;
    });

    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
    QVERIFY(probe->connectVia(elsewhere->host(), elsewhere->port(), QStringLiteral("me2")));
    QCOMPARE(stateText(), QStringLiteral("Connecting to %1:%2...").arg(elsewhere->host()).arg(elsewhere->port()));
    QVERIFY(elsewhere->waitForClient());
    QVERIFY(oldHadQuit);
    QVERIFY(fake->waitForClientClosed());
    QCOMPARE(fake->lines().last(), QStringLiteral("QUIT :Velkoro leaving"));
    QVERIFY(elsewhere->acceptRegistration(QStringLiteral("me2")));
    QTRY_COMPARE(stateText(), QStringLiteral("Connected to %1 as me2").arg(elsewhere->host()));
    QVERIFY(errorRows().isEmpty());
}

// Server > Connect... while the dialog is open raises that one.
void TestConnectionState::connectDialogOpensOnce()
{
    ConnectDialog* first = probe->openConnectDialog();
    QVERIFY(first);
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
    QTest::qWait(50);
    QCOMPARE(probe->visibleConnectDialogs(), 1);
    QCOMPARE(probe->openConnectDialog(), first);

    // Once it is closed, Connect... opens a new one.
    QCOMPARE(probe->closeConnectDialogs(), 1);
    QTRY_COMPARE(probe->visibleConnectDialogs(), 0);
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
    QTRY_COMPARE(probe->visibleConnectDialogs(), 1);
}

QTEST_MAIN(TestConnectionState)
#include "tst_connectionstate.moc"
