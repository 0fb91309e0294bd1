// Connection control: the connect-dialog hand-over, Reconnect to the port
// of the connection it replaces (plain and TLS, on a real server), also
// after the link was lost, and its cancelling; the Join dialog, the autojoin
// toggle and the profile written for the current server.

#include "KeyringAnswer.h"
#include "ConnectDialog.h"
#include "FakeIrcServer.h"
#include "IrcServerFixture.h"
#include "Gestures.h"
#include "MainWindowProbe.h"
#include "ModalAnswerer.h"
#include "PasswordStore.h"

#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drives a real MainWindow through a probe and checks what its connection controls put on the
// wire, in the settings and in the Server tab. One ngIRCd, started in initTestCase(), serves the
// whole run, while init() and cleanup() give each test its own window and probe. Tests that must
// count connections or read sent lines call connectToFake() first, which leaves the window
// registered as "me" at a scripted server. Signals and rows arrive through the event loop, so a
// step waits for its effect before the next one relies on it.
class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reconnectKeepsPort_data();
    void reconnectKeepsPort();
    void pendingReconnectIsCancelled_data();
    void pendingReconnectIsCancelled();
    void reconnectAfterLinkLost_data();
    void reconnectAfterLinkLost();
    void reconnectWithoutServerOpensDialog();
    void joinDialog_data();
    void joinDialog();
    void joinWhileDisconnectedWarns();
    void autojoinToggleWithoutServerStoresNothing();
    void profileWriteLeavesPassword();
    void connectDialogWhileConnectedStoresAutojoinFirst();

private:
    bool connectToFake(const QStringList& channels = {});

    // Shared by the tests that need real port and TLS handling; it is not reset between them,
    // unlike the members below.
    std::unique_ptr<IrcServerFixture> ircd;
    // Null until a test calls connectToFake().
    std::unique_ptr<FakeIrcServer> fake;
    std::unique_ptr<FakeIrcServer> elsewhere;
    std::unique_ptr<MainWindow> window;
    // Built on *window, so it must go before the window does; declaring it last keeps that order
    // in the destructor too.
    std::unique_ptr<MainWindowProbe> probe;
};

void TestReconnect::initTestCase()
{
    ircd = std::make_unique<IrcServerFixture>(IrcServerFixture::Ngircd);
    if (!ircd->start())
        QFAIL(qPrintable(ircd->errorString()));
    // 6667 is the customary IRC port. If the server happened to listen there, a Reconnect that
    // forgot the port and fell back to the usual one would still pass.
    QVERIFY(ircd->plainPort() != 6667 && ircd->tlsPort() != 6667);
    IrcServerFixture::trustCaByDefault(ircd->caCertificates());
}

void TestReconnect::init()
{
    // Comes before the window is made, so a window that looks for stored servers at start finds
    // none from the previous test.
    MainWindowProbe::forgetStoredServers();
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();
}

void TestReconnect::cleanup()
{
    // Hanging up needs the probe's connection, so it comes before the resets. Either server
    // pointer may be null here, as most tests create one of them or neither.
    if (probe)
        FakeIrcServer::hangUpEach({fake.get(), elsewhere.get()}, *probe->connection());
    // The probe refers to the window, so it goes first; the window goes before the fake servers,
    // so its client side is gone before the servers it talked to.
    probe.reset();
    window.reset();
    fake.reset();
    elsewhere.reset();
}

// Returns true only once the window counts itself registered; a failure at any step gives false,
// so callers wrap it in QVERIFY. The channels travel as one string: {"#one", "#two"} becomes "#one
// #two", and the default empty list gives an empty string.
bool TestReconnect::connectToFake(const QStringList& channels)
{
    fake = std::make_unique<FakeIrcServer>();
    // The order matters and the || chain keeps it: port() is needed by connectVia(), and
    // registration can be accepted only once a client is there. The first failure stops the rest.
    if (!fake->listen()
        || !probe->connectVia(fake->host(), fake->port(), QStringLiteral("me"), channels.join(QLatin1Char(' ')))
        || !fake->waitForClient() || !fake->acceptRegistration(QStringLiteral("me")))
        return false;
    // The server has accepted by now, but the window still has to read the reply, which takes
    // turns of the event loop.
    return QTest::qWaitFor([this] { return probe->connection()->isRegistered(); }, 5000);
}

void TestReconnect::reconnectKeepsPort_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("tls") << true;
}

void TestReconnect::reconnectKeepsPort()
{
    QFETCH(bool, tls);
    const quint16 port = tls ? ircd->tlsPort() : ircd->plainPort();
    // Both spies exist before the connection starts, so the first registration is counted and the
    // totals below cover the whole test.
    QSignalSpy registered(probe->connection(), &IRCConnection::registered);
    QSignalSpy disconnected(probe->connection(), &IRCConnection::disconnected);

    QVERIFY(probe->connectVia(ircd->host(), port, QStringLiteral("recon"), QString(), tls));
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
    // The id joins host and port with an underscore: host "h" and port 7001 give "h_7001", whose
    // TLS choice is stored under "servers/h_7001/ssl". A reconnect to another port would therefore
    // change the id.
    const QString id = QStringLiteral("%1_%2").arg(ircd->host()).arg(port);
    QCOMPARE(probe->currentServerId(), id);
    QCOMPARE(QSettings().value(QStringLiteral("servers/%1/ssl").arg(id)).toBool(), tls);

    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect"))); // a second press while the first is under way does nothing
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 2, 10000);
    QVERIFY(probe->connection()->isConnected());
    QCOMPARE(probe->currentServerId(), id);
    QCOMPARE(probe->rows(QStringLiteral("Server")).count(QStringLiteral("|*** Connected to server.")), 2);

    // Longer than the one-second delay of Reconnect. If the second press had started a timer of
    // its own, a third registration or a second disconnect would show up in this time.
    QTest::qWait(1200);
    QCOMPARE(registered.size(), 2);
    QCOMPARE(disconnected.size(), 1);
}

void TestReconnect::pendingReconnectIsCancelled_data()
{
    QTest::addColumn<bool>("connectElsewhere");
    QTest::newRow("disconnect") << false;
    QTest::newRow("connect elsewhere") << true;
}

// Reconnect waits a second for the old link to close; what the user does
// in that second wins.
void TestReconnect::pendingReconnectIsCancelled()
{
    QFETCH(bool, connectElsewhere);
    QVERIFY(connectToFake());
    // From here the delayed connect is pending; both branches below have to act before it fires.
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
    if (connectElsewhere) {
        elsewhere = std::make_unique<FakeIrcServer>();
        QVERIFY(elsewhere->listen());
        QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
        QVERIFY(probe->connectVia(elsewhere->host(), elsewhere->port(), QStringLiteral("me")));
        QVERIFY(elsewhere->waitForClient());
        // Only the server's side is finished here. The window handles the welcome during the wait
        // below, which the isRegistered() check relies on.
        QVERIFY(elsewhere->acceptRegistration(QStringLiteral("me")));
    } else {
        QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Disconnect")));
    }
    // Outlasts the one-second delay, so a reconnect that was not cancelled would have reached the
    // first server by now.
    QTest::qWait(1500);

    // The count includes links that have since closed: it is 1 even in the "disconnect" row, where
    // nobody is connected any more. A reconnect that slipped through would make it 2.
    QCOMPARE(fake->clientCount(), 1);
    QCOMPARE(probe->connection()->isConnected(), connectElsewhere);
    if (connectElsewhere) {
        QVERIFY(elsewhere->hasClient());
        QCOMPARE(elsewhere->clientCount(), 1);
        QVERIFY(probe->connection()->isRegistered());
        QCOMPARE(probe->currentServerId(), QStringLiteral("%1_%2").arg(elsewhere->host()).arg(elsewhere->port()));
    }
}

void TestReconnect::reconnectAfterLinkLost_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("tls") << true;
}

// The moment the server has dropped the link is when Reconnect is wanted:
// it connects at once, to the same server, port and TLS choice.
void TestReconnect::reconnectAfterLinkLost()
{
    QFETCH(bool, tls);
    const quint16 port = tls ? ircd->tlsPort() : ircd->plainPort();
    QSignalSpy registered(probe->connection(), &IRCConnection::registered);
    QSignalSpy disconnected(probe->connection(), &IRCConnection::disconnected);
    QVERIFY(probe->connectVia(ircd->host(), port, QStringLiteral("lost"), QString(), tls));
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
    const QString id = probe->currentServerId();

    // Sent as a raw line, so the window is not using its own Disconnect action and sees the link
    // end from the server's side.
    probe->type(QStringLiteral("/raw QUIT :dropped")); // the server closes the link
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 5000);
    QVERIFY(!probe->connection()->isConnected());

    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 2, 10000);
    QCOMPARE(probe->connection()->currentNick(), QStringLiteral("lost"));
    QCOMPARE(probe->currentServerId(), id);
    QCOMPARE(probe->rows(QStringLiteral("Server")).count(QStringLiteral("|*** Connected to server.")), 2);
    // With the link already gone there was nothing to close, so the disconnect count must stay at
    // 1 while the time of a delayed second attempt passes.
    QTest::qWait(1200);
    QCOMPARE(registered.size(), 2);
    QCOMPARE(disconnected.size(), 1);
}

void TestReconnect::reconnectWithoutServerOpensDialog()
{
    // Clears away the dialog that is open at this point, so the one found after Reconnect can only
    // be a new one. closeConnectDialogs() returns how many it closed.
    QVERIFY(probe->openConnectDialog());
    QCOMPARE(probe->closeConnectDialogs(), 1);
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
    QVERIFY(probe->openConnectDialog(1000));
    QCOMPARE(probe->visibleConnectDialogs(), 1);
    QVERIFY(!probe->connection()->isConnected());
    QCOMPARE(probe->closeConnectDialogs(), 1);
}

void TestReconnect::joinDialog_data()
{
    // "sent" is the complete list of lines the answer may cause: "test" gains its hash, "#test"
    // does not gain a second one, and an empty or cancelled answer sends nothing.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("hash added") << QStringLiteral("test") << true << QStringList{"JOIN #test"};
    QTest::newRow("hash kept") << QStringLiteral("#test") << true << QStringList{"JOIN #test"};
    QTest::newRow("empty") << QString() << true << QStringList{};
    QTest::newRow("cancel") << QStringLiteral("test") << false << QStringList{};
}

void TestReconnect::joinDialog()
{
    QFETCH(QString, answer);
    QFETCH(bool, accept);
    QFETCH(QStringList, sent);
    QVERIFY(connectToFake());
    // Drops the lines of the registration, so that only what the dialog causes is compared.
    fake->clearLines();

    ModalAnswerer dialog;
    // Queued before the menu action, because the dialog is answered while that call is still
    // running; allAnswered() is checked as soon as it returns.
    dialog.fillFirstLine(answer, accept);
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Join channel...")));
    QVERIFY(dialog.allAnswered());
    QCOMPARE(dialog.titles(), QStringList{"Join Channel"});
    // One link keeps its lines in order, so once this line has arrived, a JOIN sent before it has
    // arrived too. That proves "nothing was sent" without a fixed delay.
    probe->connection()->sendRaw(QStringLiteral("SENTINEL"));
    QVERIFY(fake->waitForLine(QRegularExpression(QStringLiteral("^SENTINEL$"))));
    QStringList lines = fake->lines();
    lines.removeAll(QStringLiteral("SENTINEL"));
    QCOMPARE(lines, sent);
}

void TestReconnect::joinWhileDisconnectedWarns()
{
    ModalAnswerer box;
    box.answerBox(QMessageBox::Ok);
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Join channel...")));
    QVERIFY(box.allAnswered());
    QCOMPARE(box.titles(), QStringList{"Error"});
    QCOMPARE(box.texts(), QStringList{"Not connected."});
}

void TestReconnect::autojoinToggleWithoutServerStoresNothing()
{
    // Must precede the toggle. Qt Test also fails the test if the announced warning does not come,
    // so this checks that the write was refused for want of a server id.
    QTest::ignoreMessage(QtWarningMsg, "saveCurrentServerConfig: currentServerId is empty");
    // The toggle adds the hash and keeps "#solo" in memory, in the favourites and in the
    // connection's configuration, although nothing is stored.
    probe->setChannelAutojoin(QStringLiteral("solo"), true);
    QCOMPARE(probe->favoriteChannels(), QStringList{QStringLiteral("#solo")});
    QCOMPARE(probe->connection()->serverConfig().autojoinChannels, QStringList{QStringLiteral("#solo")});
    QCOMPARE(probe->rows(QStringLiteral("Server")).last(), QStringLiteral("|*** Added #solo to autojoin list"));
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Disconnect"))); // while disconnected: stores nothing either

    QSettings settings;
    // There is no server id to build a key from, so every stored key is searched for an autojoin
    // list.
    for (const QString& key : settings.allKeys())
        QVERIFY2(!key.endsWith(QLatin1String("/autojoin")), qPrintable(key));
}

// The window never edits a password: its copy may be stale, or empty because
// the keyring could not be read, so its writes leave the keyring entry alone.
void TestReconnect::profileWriteLeavesPassword()
{
    QVERIFY(connectToFake({QStringLiteral("#one")}));
    const QString id = probe->currentServerId();
    QCOMPARE(id, QStringLiteral("%1_%2").arg(fake->host()).arg(fake->port()));
    const QString group = QStringLiteral("servers/") + id + QLatin1Char('/');
    // Put into the keyring directly, not by way of the window, so the window's configuration does
    // not hold this value.
    QCOMPARE(KeyringAnswer::write(id, QStringLiteral("in-keyring")).status, PasswordStore::Status::Ok);

    for (const QString& copy : {QStringLiteral("stale-copy"), QString()}) {
        ServerConfig cfg = probe->connection()->serverConfig();
        cfg.password = copy;
        // Changed along with the password so that the write leaves a trace: finding "me_" in the
        // settings below shows that this configuration really was stored.
        cfg.altNickname = QStringLiteral("me_");
        probe->connection()->setServerConfig(cfg);
        // The toggle is what makes the window write its profile. In the second pass "#two" is
        // already listed, and the call serves only to write again, now with an empty password.
        probe->setChannelAutojoin(QStringLiteral("#two"), true);
        const PasswordStore::Result stored = KeyringAnswer::read(id);
        QCOMPARE(stored.status, PasswordStore::Status::Ok);
        QCOMPARE(stored.password, QStringLiteral("in-keyring"));
    }
    probe->setChannelAutojoin(QStringLiteral("#two"), true);

    QSettings settings;
    QCOMPARE(settings.value(group + QStringLiteral("nickname")).toString(), QStringLiteral("me"));
    QCOMPARE(settings.value(group + QStringLiteral("altnick")).toString(), QStringLiteral("me_"));
    QCOMPARE(settings.value(group + QStringLiteral("autojoin")).toStringList(),
             (QStringList{QStringLiteral("#one"), QStringLiteral("#two")}));
    QCOMPARE(settings.value(group + QStringLiteral("address")).toString(),
             QStringLiteral("%1:%2").arg(fake->host()).arg(fake->port()));
    QVERIFY(!settings.contains(group + QStringLiteral("password")));

    const QStringList rows = probe->rows(QStringLiteral("Server"));
    // Two passes of the loop and the call after it make three rows, while the stored list above
    // holds "#two" once: adding it again is reported but not duplicated.
    QCOMPARE(rows.count(QStringLiteral("|*** Added #two to autojoin list")), 3);
    probe->setChannelAutojoin(QStringLiteral("#none"), false);
    QCOMPARE(probe->rows(QStringLiteral("Server")).last(), QStringLiteral("|*** Removed #none from autojoin list"));
    QCOMPARE(KeyringAnswer::remove(id).status, PasswordStore::Status::Ok);
}

void TestReconnect::connectDialogWhileConnectedStoresAutojoinFirst()
{
    QVERIFY(connectToFake());
    const QString key = QStringLiteral("servers/%1/autojoin").arg(probe->currentServerId());
    probe->type(QStringLiteral("/autojoin #kept"));
    // The command above has put "#kept" into the list in memory. With the stored copy removed, the
    // value can come back only if Connect... writes it.
    QSettings().remove(key); // as if the store had an older list
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
    // Read as soon as the menu action returns and before the dialog is touched, so the list is
    // stored no later than the dialog's opening.
    QCOMPARE(QSettings().value(key).toStringList(), QStringList{QStringLiteral("#kept")});
    ConnectDialog* dialog = probe->openConnectDialog();
    QVERIFY(dialog);
    dialog->close();
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
