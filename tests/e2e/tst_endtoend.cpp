// The program a person starts, end to end: the window as main builds it, the
// connect dialog it opens at start, typing, clicking and menus, against real
// ngircd and inspircd on loopback (plain and TLS) with scripted users in the
// channel checking the bytes that reach them. A second window over the same
// settings store and keyring shows what survives a restart.

#include "ConnectDialog.h"
#include "EditTopicDialog.h"
#include "Gestures.h"
#include "IrcServerFixture.h"
#include "IrcTestClient.h"
#include "MainWindowProbe.h"
#include "ModalAnswerer.h"
#include "PreferencesDialog.h"
#include "ServerEditDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Upper limit for one wait, in milliseconds. The waits end as soon as their condition holds, so a
// passing run does not spend it.
constexpr int WaitMs = 10000;

// Finds a line edit by its object name, so the names in the dialogs are part of what these tests
// rely on. An unknown name gives null, which the callers pass on unchecked.
QLineEdit* field(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QLatin1String(name));
}

// The next line the scripted client receives that matches; on a miss, what it got.
bool seen(IrcTestClient& client, const QRegularExpression& pattern, int timeoutMs = WaitMs)
{
    // A null string is the client's answer for a timeout; a line that matched is not null.
    if (!client.waitFor(pattern, timeoutMs).isNull())
        return true;
    // Prints the last 15 lines at most: of 40 lines it starts at 25, and of 4 lines the -11 is
    // raised to 0.
    qWarning() << client.nick() << "saw no" << pattern.pattern() << "in" << client.lines().mid(qMax(0, int(client.lines().size()) - 15));
    return false;
}

// ngircd quotes a quit reason, inspircd puts "Quit: " before it.
const QString QuitLeaving = QStringLiteral("QUIT :(Quit: |\")?Velkoro leaving\"?");

// Pattern for a line sent by a user: "me1" and "JOIN :?#room1" give "^:me1!\S+ JOIN :?#room1".
// Both arguments are patterns, so literal text with special characters goes through esc() first.
// There is no anchor at the end, so a caller who needs the whole line adds "$". Passing both to
// one arg() call keeps a "%2" inside the first from being replaced.
QString lineOf(const QString& nickPattern, const QString& rest)
{
    return QStringLiteral("^:%1!\\S+ %2$").arg(nickPattern, rest);
}

QRegularExpression re(const QString& pattern)
{
    return QRegularExpression(pattern);
}

// Makes a name or text match itself inside a pattern, so a "." or "+" in it has no special
// meaning.
QString esc(const QString& text)
{
    return QRegularExpression::escape(text);
}

} // namespace

// The two servers are started once and serve every row, while a window lives for one test at most.
// A test first points fx and tls at its row's server and port kind, because the connecting helpers
// read them from there. Names carry a fresh suffix, since the servers remember what earlier rows
// left on them.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void userPath_data() { serverAndTlsRows(); }
    void userPath();
    void restartKeepsProfileAndPassword_data();
    void restartKeepsProfileAndPassword();
    // Last: once the main loop has been left, Qt lets no nested loop run.
    void quitFromMenu_data() { serverAndTlsRows(); }
    void quitFromMenu();

private:
    void serverAndTlsRows();
    IrcServerFixture* server(const QString& name) const;
    void startWindow();
    ConnectDialog* waitForConnectDialog() const;
    void fillConnectForm(ConnectDialog* dialog, const QString& nick, const QString& channels);
    bool connectScripted(IrcTestClient& client, const QString& nick);
    bool waitForRow(const QString& tab, const QString& row, int timeoutMs = WaitMs) const;
    bool waitForRowStarting(const QString& tab, const QString& start) const;
    void type(const QString& text);
    void clickTab(const QString& name);
    QString suffix();
    // With VELKORO_SNAPSHOT_DIR set, saves what the window shows, to look at by eye.
    void snapshot(const QString& name) const;
    bool connectThenQuit(IrcTestClient& peer, const QString& nick, const QString& channel);

    std::unique_ptr<IrcServerFixture> ngircd;
    std::unique_ptr<IrcServerFixture> inspircd;
    // The probe refers to the window, so it is declared after it and destroyed before it;
    // cleanup() keeps the same order.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
    // Not owned: points at one of the two fixtures above. Null until a test sets it, so
    // connectScripted and fillConnectForm must not run earlier.
    IrcServerFixture* fx = nullptr;
    bool tls = false;
    int counter = 0;
};

// The application object as main sets it up, so the store is the program's own.
void TestEndToEnd::initTestCase()
{
    // The names come before the first QSettings, because the default constructor derives the
    // store's location from them. A window built later then opens the same store as the settings
    // objects in this file.
    QApplication::setApplicationName(QStringLiteral("Velkoro"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));
    QApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QSettings settings;
    // Written only when missing, so a theme already in the store is kept.
    if (!settings.contains(QStringLiteral("theme")))
        settings.setValue(QStringLiteral("theme"), QStringLiteral("light"));

    for (auto kind : {IrcServerFixture::Ngircd, IrcServerFixture::Inspircd}) {
        // Held locally until it has started. On a failure QFAIL returns from the function, the
        // fixture is freed here, and Qt Test skips the test functions.
        auto started = std::make_unique<IrcServerFixture>(kind);
        if (!started->start())
            QFAIL(qPrintable(started->errorString()));
        // The scripted clients are handed the CA certificates on connecting. No test hands them to
        // the window, so they are registered here, before the first window exists.
        IrcServerFixture::trustCaByDefault(started->caCertificates());
        (kind == IrcServerFixture::Ngircd ? ngircd : inspircd) = std::move(started);
    }
}

// Runs before every data row. remove() takes a key with everything below it, so saved servers and
// connection data do not leak into the next row. Other keys stay: a timestamp format saved by one
// row is still there for the next.
void TestEndToEnd::init()
{
    QSettings settings;
    settings.remove(QStringLiteral("servers"));
    settings.remove(QStringLiteral("connection"));
}

// Qt Test calls this after a row even when a check failed halfway, so a window left open by an
// early return is closed here. After a test that already reset both, it does nothing.
void TestEndToEnd::cleanup()
{
    probe.reset();
    window.reset();
}

// Any name other than "inspircd" gives ngircd, so a mistyped server name in a data row would test
// ngircd twice without an error.
IrcServerFixture* TestEndToEnd::server(const QString& name) const
{
    return name == QLatin1String("inspircd") ? inspircd.get() : ngircd.get();
}

// "1", "2", "3" and so on over the whole run. The servers stay up between rows, so a reused
// nickname or channel could still be taken or carry an old topic.
QString TestEndToEnd::suffix()
{
    return QString::number(++counter);
}

// Reset probe and window before calling this a second time in one test: the new window is made
// before the assignment destroys the old one, so two would otherwise exist for a moment over the
// same store.
void TestEndToEnd::startWindow()
{
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    window->show();
}

// Waits with events running, so a dialog the window opens from its event loop can appear. Returns
// null after the time limit, which callers must check.
ConnectDialog* TestEndToEnd::waitForConnectDialog() const
{
    ConnectDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        // Only a visible dialog counts, since a closed one may still be a child of the window.
        // With several visible, the last one found wins.
        for (ConnectDialog* d : window->findChildren<ConnectDialog*>())
            if (d->isVisible())
                found = d;
        return found != nullptr;
    }, WaitMs);
    return found;
}

// Types into the form as a user would, with host and port taken from fx and tls. It does not press
// Connect; that is left to the caller.
void TestEndToEnd::fillConnectForm(ConnectDialog* dialog, const QString& nick, const QString& channels)
{
    typeInto(field(dialog, "serverEdit"), fx->host());
    typeInto(field(dialog, "portEdit"), QString::number(tls ? fx->tlsPort() : fx->plainPort()));
    typeInto(field(dialog, "nickEdit"), nick);
    typeInto(field(dialog, "realNameEdit"), QStringLiteral("End To End"));
    typeInto(field(dialog, "channelsEdit"), channels);
    auto* ssl = dialog->findChild<QCheckBox*>(QStringLiteral("sslCheck"));
    // A click toggles, so it is made only when the box differs from the wanted state. It aims at
    // the indicator near the left edge, because a check box reacts on its indicator and label
    // only, and the centre of a stretched one may lie beyond both.
    if (ssl->isChecked() != tls)
        QTest::mouseClick(ssl, Qt::LeftButton, {}, QPoint(4, ssl->height() / 2));
}

bool TestEndToEnd::connectScripted(IrcTestClient& client, const QString& nick)
{
    const quint16 port = tls ? fx->tlsPort() : fx->plainPort();
    // Registers only after the connection stands; the first step that fails makes the whole call
    // false.
    return client.connectTo(fx->host(), port, tls, fx->caCertificates()) && client.registerNick(nick);
}

// A row is the sender and the text joined by "|", such as "ann1|hello there", with nothing before
// the bar for the program's own lines, as in "|*** Disconnected.". The whole row has to be equal.
bool TestEndToEnd::waitForRow(const QString& tab, const QString& row, int timeoutMs) const
{
    const bool found = QTest::qWaitFor([&] { return probe->rows(tab).contains(row); }, timeoutMs);
    if (!found)
        qWarning() << "missing row" << tab << row << "in" << probe->rows(tab);
    return found;
}

// For rows whose ending depends on the server, such as WHOIS details: only the beginning is
// compared.
bool TestEndToEnd::waitForRowStarting(const QString& tab, const QString& start) const
{
    auto has = [&] {
        for (const QString& row : probe->rows(tab))
            if (row.startsWith(start))
                return true;
        return false;
    };
    const bool found = QTest::qWaitFor(has, WaitMs);
    if (!found)
        qWarning() << "no row starting" << start << "in" << tab << probe->rows(tab);
    return found;
}

// Sends the text from the tab that is current, as chat or, with a leading slash, as a command.
// Switch tabs before calling it.
void TestEndToEnd::type(const QString& text)
{
    QLineEdit* input = probe->inputLine();
    input->setFocus();
    typeKeys(input, text);
    QTest::keyClick(input, Qt::Key_Return);
}

// A real click on the middle of the tab rather than a call that selects it, so the tab bar's own
// mouse handling is covered too.
void TestEndToEnd::clickTab(const QString& name)
{
    HighlightTabBar* bar = probe->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(probe->tabIndex(name)).center());
}

void TestEndToEnd::snapshot(const QString& name) const
{
    const QString dir = qEnvironmentVariable("VELKORO_SNAPSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The data tag becomes part of the file name with its spaces replaced: row "ngircd tls" and
    // name "topic" give ngircd-tls-topic.png. Rows therefore do not overwrite one another's
    // pictures.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    window->grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, tag, name));
}

// Both servers, each plain and over TLS: four rows. Column names and types must match the QFETCH
// lines of the tests that use them.
void TestEndToEnd::serverAndTlsRows()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<bool>("useTls");
    QTest::newRow("ngircd plain") << QStringLiteral("ngircd") << false;
    QTest::newRow("ngircd tls") << QStringLiteral("ngircd") << true;
    QTest::newRow("inspircd plain") << QStringLiteral("inspircd") << false;
    QTest::newRow("inspircd tls") << QStringLiteral("inspircd") << true;
}

// One session as a person lives it, step by step; ann is the channel's
// operator and bob a plain member, both scripted.
void TestEndToEnd::userPath()
{
    QFETCH(QString, serverName);
    QFETCH(bool, useTls);
    // Set before the first connectScripted, which takes its host and port from these two.
    fx = server(serverName);
    tls = useTls;
    const QString n = suffix();
    const QString me = QStringLiteral("me") + n;
    const QString ann = QStringLiteral("ann") + n;
    const QString bob = QStringLiteral("Bob") + n;
    const QString room = QStringLiteral("#room") + n;
    const QString side = QStringLiteral("#side") + n;

    IrcTestClient annClient, bobClient;
    QVERIFY(connectScripted(annClient, ann));
    QVERIFY(connectScripted(bobClient, bob));
    // ann joins first, because the first user in a new channel becomes its operator. The later
    // MODE and KICK lines depend on that.
    annClient.send(QStringLiteral("JOIN ") + room);
    // 366 ends the names reply that follows a join, so from here on ann is in the channel and can
    // set its topic.
    QVERIFY(seen(annClient, re(QStringLiteral(" 366 %1 %2 ").arg(ann, esc(room)))));
    annClient.send(QStringLiteral("TOPIC %1 :Welcome here").arg(room));
    QVERIFY(seen(annClient, re(QStringLiteral(" TOPIC %1 :Welcome here$").arg(esc(room)))));
    bobClient.send(QStringLiteral("JOIN ") + room);
    QVERIFY(seen(bobClient, re(QStringLiteral(" 366 %1 %2 ").arg(bob, esc(room)))));

    // Start: the connect dialog opens by itself; type and press Connect.
    startWindow();
    ConnectDialog* dialog = waitForConnectDialog();
    QVERIFY(dialog);
    fillConnectForm(dialog, me, room);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isRegistered(), WaitMs);

    // Autojoin: the channel tab with its topic and sorted members.
    QVERIFY(seen(annClient, re(lineOf(me, QStringLiteral("JOIN :?%1").arg(esc(room))))));
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), room, WaitMs);
    // Compares the whole list with its order: the operator with the "@" mark, then the others by
    // name. The window's user has no mark yet.
    QTRY_COMPARE_WITH_TIMEOUT(probe->visibleUsers(), (QStringList{QLatin1Char('@') + ann, bob, me}), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(probe->tab(room).topicLabel->text().contains(QLatin1String("Welcome here")), WaitMs);

    // A message in, a reply out.
    annClient.send(QStringLiteral("PRIVMSG %1 :hello there").arg(room));
    QVERIFY(waitForRow(room, ann + QStringLiteral("|hello there")));
    // Letters beyond ASCII check the encoding on the way from the keyboard to the wire and into
    // the window's own row.
    type(QStringLiteral("hi ann, héllo ✓"));
    QVERIFY(seen(bobClient, re(lineOf(me, QStringLiteral("PRIVMSG %1 :hi ann, héllo ✓").arg(esc(room))))));
    // Servers do not normally echo a message to its sender, so this row comes from the window
    // itself.
    QVERIFY(waitForRow(room, me + QStringLiteral("|hi ann, héllo ✓")));

    // A mention while another tab is current marks the channel's tab.
    type(QStringLiteral("/join ") + side);
    QTRY_VERIFY_WITH_TIMEOUT(probe->hasMembers(side), WaitMs);
    QCOMPARE(probe->currentTab(), room); // a channel opened from a channel stays behind
    clickTab(side);
    QCOMPARE(probe->currentTab(), side);
    // The nickname is sent in capitals, "ME1" for me1, so the mention must be found whatever its
    // case.
    annClient.send(QStringLiteral("PRIVMSG %1 :%2: look here").arg(room, me.toUpper()));
    QVERIFY(waitForRow(room, ann + QStringLiteral("|%1: look here").arg(me.toUpper())));
    // The tab's record and the mark on the bar are checked separately, and the current tab must
    // have stayed unmarked. Clicking the marked tab below then has to clear it.
    QVERIFY(probe->tab(room).highlighted);
    QVERIFY(probe->tabBar()->isHighlighted(probe->tabIndex(room)));
    QVERIFY(!probe->tabBar()->isHighlighted(probe->tabIndex(side)));
    snapshot(QStringLiteral("mention"));
    clickTab(room);
    QCOMPARE(probe->currentTab(), room);
    QVERIFY(!probe->tabBar()->isHighlighted(probe->tabIndex(room)));

    // A double click on a member opens the private chat and watches the partner.
    QSignalSpy raw(probe->connection(), &IRCConnection::rawMessageReceived);
    QListWidgetItem* annItem = probe->userList()->findItems(QLatin1Char('@') + ann, Qt::MatchExactly).value(0);
    QVERIFY(annItem);
    doubleClickAt(probe->userList(), centreOf(probe->userList(), annItem));
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), ann, WaitMs);
    // The watch list holds nicknames in lower case, so the expected one is lowered as well.
    QVERIFY(probe->watchedNicks().contains(ann.toLower()));
    // With WATCH the server reports the partner as online, which shows as a row. Without it the
    // proof is the 421 reply, IRC's "unknown command", found in the raw lines.
    if (fx->hasWatch()) {
        QVERIFY(waitForRow(ann, ann + QStringLiteral("|is back online")));
    } else {
        const auto refused = [&] {
            for (const QList<QVariant>& args : raw)
                if (args.at(0).toString().contains(QStringLiteral(" 421 %1 WATCH ").arg(me)))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused(), WaitMs); // the server saw WATCH and has none
    }
    annClient.send(QStringLiteral("PRIVMSG %1 :psst").arg(me));
    // The incoming message has to land in the tab the double click opened, under the partner's
    // nickname.
    QVERIFY(waitForRow(ann, ann + QStringLiteral("|psst")));
    type(QStringLiteral("psst back"));
    QVERIFY(seen(annClient, re(lineOf(me, QStringLiteral("PRIVMSG %1 :psst back").arg(ann)))));

    // Nick change.
    const QString neo = QStringLiteral("neo") + n;
    // bob sees the change under the old nickname, since the prefix of a NICK line still names the
    // user as before. From here on the expected lines and rows use neo.
    type(QStringLiteral("/nick ") + neo);
    QVERIFY(seen(bobClient, re(lineOf(me, QStringLiteral("NICK :?%1").arg(neo)))));
    QVERIFY(waitForRow(room, me + QStringLiteral("|is now known as ") + neo));
    QTRY_COMPARE_WITH_TIMEOUT(probe->connection()->currentNick(), neo, WaitMs);

    // Away and back, as others see it through WHOIS.
    type(QStringLiteral("/away lunch"));
    QVERIFY(waitForRow(room, neo + QStringLiteral("|is away (lunch)")));
    bobClient.send(QStringLiteral("WHOIS ") + neo);
    // 301 is the away line of a WHOIS reply, and its text must be what was typed after /away.
    QVERIFY(seen(bobClient, re(QStringLiteral(" 301 %1 %2 :lunch$").arg(bob, neo))));
    type(QStringLiteral("/back"));
    QVERIFY(waitForRow(room, neo + QStringLiteral("|is back")));
    bobClient.send(QStringLiteral("WHOIS ") + neo);
    const QString whoisEnd = bobClient.waitFor(re(QStringLiteral(" (301|318) %1 %2 ").arg(bob, neo)));
    QVERIFY2(whoisEnd.contains(QLatin1String(" 318 ")), qPrintable(whoisEnd));

    // WHOIS from the private tab lands in it.
    type(QStringLiteral("/whois ") + ann);
    QVERIFY(waitForRowStarting(ann, QStringLiteral("|*** WHOIS %1: ").arg(ann)));
    QVERIFY(waitForRowStarting(ann, QStringLiteral("|*** %1 on channels: ").arg(ann)));

    // The channel list from the menu.
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("Channel &List")));
    QCOMPARE(probe->currentTab(), QStringLiteral("List"));
    // Gives "users|topic" for the room's row, for example "3|Welcome here". While the list or the
    // row is not there yet it gives an empty string, so the check below simply tries again.
    const auto listed = [&] {
        QTreeWidget* list = probe->channelList();
        if (!list)
            return QString();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == room)
                return list->topLevelItem(i)->text(1) + QLatin1Char('|') + list->topLevelItem(i)->text(2);
        return QString();
    };
    // Three members: ann, bob and the window's user. section() cuts out the part before the first
    // bar.
    QTRY_COMPARE_WITH_TIMEOUT(listed().section(QLatin1Char('|'), 0, 0), QStringLiteral("3"), WaitMs);
    QVERIFY(listed().contains(QLatin1String("Welcome here")));

    // Made operator, edit the topic through the topic bar.
    clickTab(room);
    // MODE lines change no member entry; a fresh names reply brings the mark.
    annClient.send(QStringLiteral("MODE %1 +o %2").arg(room, neo));
    QVERIFY(seen(bobClient, re(QStringLiteral(" MODE %1 \\+o :?%2$").arg(esc(room), neo))));
    type(QStringLiteral("/raw NAMES ") + room);
    QTRY_VERIFY_WITH_TIMEOUT(probe->isUserOperator(room), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(probe->tab(room).editTopicBtn->isVisible(), WaitMs);
    // Set up before the click, because a modal dialog runs its own event loop and the click would
    // not return until someone closed it. allAnswered() afterwards shows that the editor really
    // came up.
    ModalAnswerer editor(WaitMs);
    editor.then<EditTopicDialog>([](EditTopicDialog* dialog) {
        dialog->findChild<QTextEdit*>()->setPlainText(QStringLiteral("Fresh topic"));
        dialog->accept();
    });
    QTest::mouseClick(probe->tab(room).editTopicBtn, Qt::LeftButton);
    QVERIFY(editor.allAnswered());
    // bob must receive the change from neo, which proves it went through the server and was not
    // just written into the label.
    QVERIFY(seen(bobClient, re(lineOf(neo, QStringLiteral("TOPIC %1 :Fresh topic").arg(esc(room))))));
    QTRY_VERIFY_WITH_TIMEOUT(probe->tab(room).topicLabel->text().contains(QLatin1String("Fresh topic")), WaitMs);
    snapshot(QStringLiteral("topic"));

    // Kicked: the tab stays, the members go.
    annClient.send(QStringLiteral("KICK %1 %2 :out you go").arg(room, neo));
    QVERIFY(waitForRow(room, neo + QStringLiteral("|was kicked by %1 (out you go)").arg(ann)));
    QVERIFY(!probe->hasMembers(room));
    QVERIFY(probe->hasTab(room));

    // Reconnect: same server and port, the autojoin channel joined again.
    QSignalSpy registered(probe->connection(), &IRCConnection::registered);
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Reconnect")));
    QVERIFY(registered.wait(WaitMs));
    // Any nickname is accepted here; the one the window now has is read just after, for matching
    // the QUIT line.
    QVERIFY(seen(annClient, re(lineOf(QStringLiteral("\\S+"), QStringLiteral("JOIN :?%1").arg(esc(room))))));
    QString nickNow = probe->connection()->currentNick();

    // Disconnect says goodbye on the wire.
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Disconnect")));
    // A QUIT reaches only users who share a channel with the one leaving. ann sees it because the
    // JOIN above put the window's user back into her room.
    QVERIFY(seen(annClient, re(lineOf(esc(nickNow), QuitLeaving))));
    QVERIFY(waitForRow(QStringLiteral("Server"), QStringLiteral("|*** Disconnected.")));
    QVERIFY(!probe->connection()->isConnected());

    // Connect again from the menu.
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Connect...")));
    // Looked up again, as the earlier pointer may belong to a dialog that is gone.
    dialog = waitForConnectDialog();
    QVERIFY(dialog);
    fillConnectForm(dialog, me, room);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    QVERIFY(seen(annClient, re(lineOf(QStringLiteral("\\S+"), QStringLiteral("JOIN :?%1").arg(esc(room))))));
    QVERIFY(probe->connection()->isRegistered());
}

// Servers only, without a TLS column: the test sets tls to false itself, since it is about the
// store and the keyring.
void TestEndToEnd::restartKeepsProfileAndPassword_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::newRow("ngircd") << QStringLiteral("ngircd");
    QTest::newRow("inspircd") << QStringLiteral("inspircd");
}

// A profile added in the connect dialog, password included, and a preference
// are there for the next window over the same store and keyring; the password
// is never in the settings file.
void TestEndToEnd::restartKeepsProfileAndPassword()
{
    QFETCH(QString, serverName);
    fx = server(serverName);
    tls = false;
    const QString n = suffix();
    const QString nick = QStringLiteral("keep") + n;
    const QString channel = QStringLiteral("#kept") + n;
    const QString password = QStringLiteral("s3cret-%1-pass").arg(n);
    const QString address = QStringLiteral("%1:%2").arg(fx->host()).arg(fx->plainPort());

    // Sits in the channel to witness the JOIN and the QUIT of both windows; without a shared
    // channel neither line would reach it.
    IrcTestClient watcher;
    QVERIFY(connectScripted(watcher, QStringLiteral("w") + n));
    watcher.send(QStringLiteral("JOIN ") + channel);
    QVERIFY(seen(watcher, re(QStringLiteral(" 366 w%1 %2 ").arg(n, esc(channel)))));

    // First window: Add the server with its password and autojoin channel, connect.
    startWindow();
    ConnectDialog* dialog = waitForConnectDialog();
    QVERIFY(dialog);
    // Fills the modal server editor that the click on Add opens, and so has to be ready before
    // that click.
    ModalAnswerer editor(WaitMs);
    editor.then<ServerEditDialog>([&](ServerEditDialog* modal) {
        typeInto(field(modal, "addressEdit"), fx->host());
        typeInto(field(modal, "portEdit"), QString::number(fx->plainPort()));
        typeInto(field(modal, "nickEdit"), nick);
        typeInto(field(modal, "realNameEdit"), QStringLiteral("Kept User"));
        typeInto(field(modal, "passwordEdit"), password);
        typeInto(field(modal, "autojoinEdit"), channel);
        // The search starts at the editor, because the connect dialog behind it has a button of
        // the same object name.
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addButton")), Qt::LeftButton);
    QVERIFY(editor.allAnswered());
    // Adding the server has to carry its profile into the connect form; nothing is typed there
    // before Connect is pressed.
    QCOMPARE(field(dialog, "nickEdit")->text(), nick);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    QVERIFY(seen(watcher, re(lineOf(nick, QStringLiteral("JOIN :?%1").arg(esc(channel))))));

    // A preference chosen in the dialog and confirmed with OK.
    QVERIFY(triggerMenuAction(window.get(), QStringLiteral("&Preferences...")));
    PreferencesDialog* prefs = nullptr;
    // Assigns inside the condition, so every retry looks for the dialog afresh until it exists and
    // is visible.
    QTRY_VERIFY_WITH_TIMEOUT((prefs = window->findChild<PreferencesDialog*>()) && prefs->isVisible(), WaitMs);
    QComboBox* stamps = nullptr;
    // The dialog's combo boxes share one object name, so the right one is told by its contents:
    // only the timestamp box offers "[HH:mm]".
    for (QComboBox* combo : prefs->findChildren<QComboBox*>())
        if (combo->findText(QStringLiteral("[HH:mm]")) >= 0)
            stamps = combo;
    QVERIFY(stamps);
    stamps->setCurrentIndex(stamps->findText(QStringLiteral("[HH:mm]")));
    QTest::mouseClick(prefs->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // The dialog deletes itself on closing and saves before that, so once it is gone the
    // preference is in the store.
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<PreferencesDialog*>(), WaitMs);
    // Destroying the window stands for the program's end. The QUIT seen next shows that the first
    // session is over before the second begins.
    probe.reset();
    window.reset();
    QVERIFY(seen(watcher, re(lineOf(nick, QuitLeaving))));

    // The settings file holds the profile, not the password.
    QSettings settings;
    // QSettings may hold changes in memory for a while; sync() brings the file up to date before
    // it is read directly.
    settings.sync();
    QFile file(settings.fileName());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(settings.fileName()));
    const QByteArray stored = file.readAll();
    // Finding the nickname shows that this is the file with the profile; only then does the
    // missing password mean anything.
    QVERIFY(stored.contains(nick.toUtf8()));
    QVERIFY(!stored.contains(password.toUtf8()));

    // Second window: the server is in the list with its profile and password.
    startWindow();
    dialog = waitForConnectDialog();
    QVERIFY(dialog);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("serverListWidget"));
    QListWidgetItem* row = nullptr;
    // Matched by the end of the text, host and port, so a row may have other text in front of the
    // address.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().endsWith(address))
            row = list->item(i);
    QVERIFY(row);
    // visualItemRect is in viewport coordinates, so the row must be scrolled into view or the
    // click would fall outside.
    list->scrollToItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    QCOMPARE(field(dialog, "nickEdit")->text(), nick);
    QCOMPARE(field(dialog, "channelsEdit")->text(), channel);

    QString shownPassword;
    ModalAnswerer reopened(WaitMs);
    reopened.then<ServerEditDialog>([&](ServerEditDialog* modal) {
        // The keyring's answer fills the field a moment after the editor opens.
        QLineEdit* passwordField = field(modal, "passwordEdit");
        (void)QTest::qWaitFor([passwordField] { return !passwordField->text().isEmpty(); }, WaitMs);
        // Copied out and compared after the dialog has closed, because a failing QCOMPARE in here
        // would only leave the lambda and the dialog would stay open. Rejecting keeps the profile
        // unchanged.
        shownPassword = passwordField->text();
        modal->reject();
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("editButton")), Qt::LeftButton);
    QVERIFY(reopened.allAnswered());
    QCOMPARE(shownPassword, password);

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    QVERIFY(seen(watcher, re(lineOf(nick, QStringLiteral("JOIN :?%1").arg(esc(channel))))));
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), channel, WaitMs);
    QVERIFY(waitForRow(channel, nick + QStringLiteral("|joined ") + channel));
    // The row waited for above guarantees at least one timestamp. It must look like [14:05], the
    // format chosen in the first window; one with seconds, such as [14:05:09], would not match.
    const QString stamp = probe->chat(channel).timestamps().constLast();
    QVERIFY2(re(QStringLiteral("^\\[\\d\\d:\\d\\d\\]$")).match(stamp).hasMatch(), qPrintable(stamp));
}

// As main runs it: the window inside the application's loop, Quit from the
// menu ends the loop, and the window going away says goodbye on the wire.
void TestEndToEnd::quitFromMenu()
{
    QFETCH(QString, serverName);
    QFETCH(bool, useTls);
    fx = server(serverName);
    tls = useTls;
    const QString n = suffix();
    const QString nick = QStringLiteral("bye") + n;
    const QString channel = QStringLiteral("#quit") + n;

    IrcTestClient peer;
    QVERIFY(connectScripted(peer, QStringLiteral("p") + n));
    peer.send(QStringLiteral("JOIN ") + channel);
    QVERIFY(seen(peer, re(QStringLiteral(" 366 p%1 %2 ").arg(n, esc(channel)))));

    bool reachedQuit = false;
    // Runs as soon as the loop below starts. The steps have to happen inside it, because Quit is
    // meant to end this very loop.
    QTimer::singleShot(0, this, [&] {
        reachedQuit = connectThenQuit(peer, nick, channel);
        // The exit codes tell the endings apart: 2 for a failed step, 1 for the guard, 0 for Quit.
        if (!reachedQuit)
            QCoreApplication::exit(2);
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    // The steps contain two waits of up to 10 seconds, for the dialog and for the JOIN, so 30
    // seconds leave room for both. Without the guard a Quit that did not end the loop would hang
    // the run.
    guard.start(3 * WaitMs);
    const int exitCode = QApplication::exec();
    guard.stop();
    // Checked first, so a step that failed is reported as such and not as a wrong exit code.
    QVERIFY(reachedQuit);
    QCOMPARE(exitCode, 0);
    // The window goes after the loop has ended, and the QUIT must still get out to the peer.
    probe.reset();
    window.reset();
    QVERIFY(seen(peer, re(lineOf(nick, QuitLeaving))));
}

// Runs inside the application's loop: connect through the dialog, wait for
// the autojoin, then choose Quit. False (with a warning) when a step fails.
bool TestEndToEnd::connectThenQuit(IrcTestClient& peer, const QString& nick, const QString& channel)
{
    startWindow();
    ConnectDialog* dialog = waitForConnectDialog();
    if (!dialog) {
        qWarning() << "no connect dialog";
        return false;
    }
    fillConnectForm(dialog, nick, channel);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    // Waits until the peer sees the JOIN, because only then do they share a channel and can the
    // later QUIT reach it.
    if (!seen(peer, re(lineOf(nick, QStringLiteral("JOIN :?%1").arg(esc(channel))))))
        return false;
    QAction* quit = menuAction(window.get(), QStringLiteral("&Quit"));
    if (!quit) {
        qWarning() << "no Quit entry";
        return false;
    }
    quit->trigger();
    return true;
}

// Creates the QApplication that initTestCase configures and runs the slots in the order of their
// declaration, which keeps quitFromMenu last.
QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
