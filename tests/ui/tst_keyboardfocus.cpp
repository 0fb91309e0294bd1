// Where the keyboard goes: into the current tab's input line once the
// connect dialog closes, after a tab change and after a dialog closes, so
// that the user can type at once.

#include "ConnectDialog.h"
#include "FakeIrcServer.h"
#include "Gestures.h"
#include "Looks.h"
#include "ModalAnswerer.h"
#include "PanelHarness.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>

class TestKeyboardFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void afterTheConnectDialog_data();
    void afterTheConnectDialog();
    void afterATabChange_data();
    void afterATabChange();
    void afterADialog_data();
    void afterADialog();
    void aStrangersTabTakesNoKeys();
};

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

QString nameOf(const QWidget* widget)
{
    return widget ? QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
            + widget->objectName()
                  : QStringLiteral("nothing");
}

} // namespace

void TestKeyboardFocus::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
    MainWindowProbe::forgetStoredServers();
}

void TestKeyboardFocus::afterTheConnectDialog_data()
{
    QTest::addColumn<bool>("connect");
    QTest::newRow("connected") << true;
    QTest::newRow("cancelled") << false;
}

// The dialog that opens at start is what the user answers first; when it
// goes, the keys go into the input line.
void TestKeyboardFocus::afterTheConnectDialog()
{
    QFETCH(bool, connect);
    FakeIrcServer server;
    QVERIFY(server.listen());
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ConnectDialog* dialog = probe.openConnectDialog();
    QVERIFY(dialog);
    dialog->activateWindow(); // as the desktop gives a new window the keyboard
    QVERIFY(QTest::qWaitForWindowActive(dialog));

    if (connect) {
        QVERIFY(probe.connectVia(server.host(), server.port(), QStringLiteral("bob")));
        QVERIFY(server.waitForClient());
        QVERIFY(server.acceptRegistration(QStringLiteral("bob")));
        QTRY_VERIFY_WITH_TIMEOUT(probe.connection()->isRegistered(), 5000);
    } else {
        dialog->reject();
    }
    // As the desktop gives the window the keyboard back.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::qWait(100); // painted as a person sees it
    QVERIFY(saveForLooking(&window, QStringLiteral("focus-after-connect-dialog-")
                                        + QString::fromUtf8(QTest::currentDataTag())));
    QTRY_VERIFY2_WITH_TIMEOUT(focused() == probe.inputLine(), qPrintable(nameOf(focused())), 2000);
    typeKeys(focused(), QStringLiteral("hi"));
    QCOMPARE(probe.inputLine()->text(), QStringLiteral("hi"));
    if (connect)
        server.hangUp(*probe.connection());
}

void TestKeyboardFocus::afterATabChange_data()
{
    QTest::addColumn<QString>("to");
    QTest::newRow("another channel") << "#two";
    QTest::newRow("Server") << "Server";
    QTest::newRow("private chat") << "alice";
    QTest::newRow("channel list") << "List";
}

// The user had clicked into the member list; a click on another tab puts
// the keys into that tab's input line.
void TestKeyboardFocus::afterATabChange()
{
    QFETCH(QString, to);
    PanelHarness h;
    QVERIFY(h.start("bob"));
    QVERIFY(h.joinWithNames("#one", "bob alice"));
    QVERIFY(h.joinWithNames("#two", "bob carol"));
    h.server.sendLine(":alice!u@h PRIVMSG bob :hello");
    QTRY_VERIFY(h.probe().hasTab("alice"));
    if (to == QLatin1String("List")) {
        QVERIFY(triggerMenuAction(h.window(), QStringLiteral("Channel &List")));
        h.server.sendLine(":srv 321 bob Channel :Users  Name");
        h.server.sendLine(":srv 322 bob #one 2 :a topic");
        h.server.sendLine(":srv 323 bob :End of /LIST");
        QTRY_VERIFY(h.probe().hasTab("List"));
    }
    h.probe().makeCurrent("#one");
    h.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window()));
    QListWidget* list = h.probe().userList();
    QTRY_COMPARE(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTRY_COMPARE(focused(), list);

    HighlightTabBar* bar = h.probe().tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(h.probe().tabIndex(to)).center());
    QTRY_COMPARE(h.probe().currentTab(), to);
    QWidget* bottom = to == QLatin1String("List") ? static_cast<QWidget*>(h.probe().channelSearch())
                                                  : h.probe().inputLine();
    QTRY_VERIFY2(focused() == bottom, qPrintable(nameOf(focused())));
}

// A stranger's line opens its tab in the background: the keys stay in the
// input line, and what is typed goes on where it was.
void TestKeyboardFocus::aStrangersTabTakesNoKeys()
{
    PanelHarness h;
    QVERIFY(h.start("bob"));
    QVERIFY(h.joinWithNames("#one", "bob alice"));
    h.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window()));
    QLineEdit* input = h.probe().inputLine();
    QTRY_COMPARE(focused(), input);
    typeKeys(input, QStringLiteral("half a sen"));
    h.server.sendLine(":stranger!u@h PRIVMSG bob :hello there");
    QTRY_VERIFY(h.probe().hasTab("stranger"));
    typeKeys(focused(), QStringLiteral("tence"));
    QCOMPARE(h.probe().currentTab(), QStringLiteral("#one"));
    QCOMPARE(focused(), input);
    QCOMPARE(input->text(), QStringLiteral("half a sentence"));
}

void TestKeyboardFocus::afterADialog_data()
{
    QTest::addColumn<QString>("menu");
    QTest::newRow("about") << "About Velkoro";
    QTest::newRow("help") << "Help";
    QTest::newRow("away, cancelled") << "Marked Away...";
    QTest::newRow("join, cancelled") << "&Join channel...";
    QTest::newRow("nickname, cancelled") << "Change Nick...";
}

// Opened from the menu, as the window stands after the start: once the
// dialog is gone, the input line has the keys.
void TestKeyboardFocus::afterADialog()
{
    QFETCH(QString, menu);
    PanelHarness h;
    QVERIFY(h.start("bob"));
    QVERIFY(h.joinWithNames("#one", "bob alice"));
    h.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window()));

    ModalAnswerer answer;
    answer.dismiss();
    QVERIFY(triggerMenuAction(h.window(), menu));
    QVERIFY(answer.allAnswered());
    h.window()->activateWindow(); // as the desktop gives the window the keyboard back
    QVERIFY(QTest::qWaitForWindowActive(h.window()));
    QTRY_VERIFY2(focused() == h.probe().inputLine(), qPrintable(nameOf(focused())));
}

QTEST_MAIN(TestKeyboardFocus)
#include "tst_keyboardfocus.moc"
