// The tray icon and its notifications on a desktop that has a tray: the xcb
// platform under Xvfb, with a fake StatusNotifierWatcher and notification
// service on the private session bus.

#include "FakeIrcServer.h"
#include "FakeTrayHost.h"
#include "MainWindowProbe.h"

#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

// Runs a real MainWindow against a fake IRC server and checks the text that reaches a fake
// notification service. Each data row sends one raw IRC line and gives the summary and body
// expected from it. The tray host is started once and serves all the rows, while server, window
// and probe are built anew for each.
class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void notificationBodyIsMarkupEscaped_data();
    void notificationBodyIsMarkupEscaped();

private:
    FakeTrayHost host;
    std::unique_ptr<FakeIrcServer> server;
    std::unique_ptr<MainWindow> window;
    // Built on the window and declared after it, so that member destruction too takes the probe
    // first.
    std::unique_ptr<MainWindowProbe> probe;
};

void TestTray::initTestCase()
{
    // Fails rather than skips: a tray test that quietly did not run would
    // leave the tray untested.
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "needs the xcb platform: run it under scripts/with-xvfb, as ctest does");
    // Before the first tray icon: Qt looks for the watcher once per process.
    QVERIFY(host.start());
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
}

// Runs once for each data row with that row already selected, so a test function added here needs
// a "capabilities" column as well.
void TestTray::init()
{
    // The window asks the notification service what it reads as it starts.
    QFETCH(QStringList, capabilities);
    host.setCapabilities(capabilities);
    host.clearNotifications();
    server = std::make_unique<FakeIrcServer>();
    QVERIFY(server->listen());
    MainWindowProbe::forgetStoredServers();
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();
    QVERIFY(probe->hasTray());

    QVERIFY(probe->connectVia(server->host(), server->port(), QStringLiteral("me")));
    QVERIFY(server->waitForClient());
    QVERIFY(server->acceptRegistration(QStringLiteral("me")));
    server->sendLine(QStringLiteral(":me!u@h JOIN #test"));
    server->sendLine(QStringLiteral(":me!u@h JOIN #other"));
    // #other is joined last, so its tab shows that both joins have been handled. Making #test
    // current then leaves #other in the background for the mention row.
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasTab(QStringLiteral("#other")), 5000);
    probe->makeCurrent(QStringLiteral("#test"));
    QCOMPARE(probe->currentTab(), QStringLiteral("#test"));
}

void TestTray::cleanup()
{
    if (server && probe)
        server->hangUp(*probe->connection());
    // The probe refers to the window and the window talks to the server, so they go in that order.
    probe.reset();
    window.reset();
    server.reset();
}

void TestTray::notificationBodyIsMarkupEscaped_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");

    const QStringList markup{"body", "body-markup", "actions"};
    QTest::newRow("private message with tags")
        << markup << QStringLiteral(":bob!b@h PRIVMSG me :<b>hi</b> <a href=\"http://x\">look</a>")
        << QStringLiteral("bob")
        << QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &lt;a href=&quot;http://x&quot;&gt;look&lt;/a&gt;");
    // The "&amp;" comes in as plain text, so its ampersand is escaped again and gives "&amp;amp;".
    QTest::newRow("a plain less-than and an entity")
        << markup << QStringLiteral(":bob!b@h PRIVMSG me :1 < 2 &amp; 3")
        << QStringLiteral("bob") << QStringLiteral("1 &lt; 2 &amp;amp; 3");
    // For a channel the summary is the channel and the sender moves into the body, so the nick
    // "<i>eve" has to be escaped too.
    QTest::newRow("mention in a background channel")
        << markup << QStringLiteral(":<i>eve!e@h PRIVMSG #other :me: <img src=\"/x.png\">")
        << QStringLiteral("#other") << QStringLiteral("&lt;i&gt;eve: me: &lt;img src=&quot;/x.png&quot;&gt;");
    QTest::newRow("service without markup gets the text as is")
        << QStringList{"body", "actions"} << QStringLiteral(":bob!b@h PRIVMSG me :1 < 2 <b>")
        << QStringLiteral("bob") << QStringLiteral("1 < 2 <b>");
}

void TestTray::notificationBodyIsMarkupEscaped()
{
    QFETCH(QString, line);
    QFETCH(QString, summary);
    QFETCH(QString, body);

    server->sendLine(line);
    QVERIFY(host.waitForNotifications(1));
    // init() emptied the host's record, so the first notification belongs to this row's line.
    const FakeTrayHost::Notification shown = host.notifications().first();
    QCOMPARE(shown.summary, summary);
    QCOMPARE(shown.body, body);
    QCOMPARE(shown.timeoutMs, 5000);
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
