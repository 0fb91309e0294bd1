// Fills a channel with a few dozen rows and, when VELKORO_SCREENSHOT names a
// file, saves a picture of the window there, for a person to look at the
// columns (run under xvfb-run with QT_QPA_PLATFORM=xcb). Nothing is compared.

#include "Gestures.h"
#include "MainWindowProbe.h"
#include "ModalAnswerer.h"

#include <QDialog>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

class TestMainWindowScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void channelWithRows();
};

void TestMainWindowScreenshot::channelWithRows()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(probe.visibleConnectDialogs(), 1, 5000);
    probe.closeConnectDialogs();

    const QStringList nicks{"alice", "bob", "carol_the_long_nickname", "dave", "eve"};
    probe.append(QStringLiteral("Server"), QStringLiteral("*** Connected to server."));
    for (int i = 0; i < 36; ++i) {
        const QString nick = nicks.at(i % nicks.size());
        QString text = QStringLiteral("message %1 from %2").arg(i).arg(nick);
        if (i % 7 == 3)
            text += QStringLiteral(" with a longer text that has to wrap inside the message column of "
                                   "the view, so that the wrapped lines can be seen to stay in it, "
                                   "see https://example.org/page");
        probe.append(QStringLiteral("#velkoro"), text, nick, i % 9 == 5);
    }
    probe.append(QStringLiteral("#velkoro"), QStringLiteral("joined"), QString(), true);
    QTest::qWait(200);
    QCOMPARE(probe.chat(QStringLiteral("#velkoro")).count(), 37);

    const QByteArray path = qgetenv("VELKORO_SCREENSHOT");
    if (path.isEmpty())
        QSKIP("VELKORO_SCREENSHOT is not set");
    const QString file = QString::fromLocal8Bit(path);
    QVERIFY(window.grab().save(file));

    // The About and Help dialogs beside it, named after the window's picture.
    QString base = file;
    base.chop(QFileInfo(file).suffix().size() + 1);
    for (const QString& which : {QStringLiteral("about"), QStringLiteral("help")}) {
        bool saved = false;
        ModalAnswerer answer;
        answer.then<QDialog>([&](QDialog* dialog) {
            QTest::qWait(300); // painted as a person sees it
            saved = dialog->grab().save(base + QLatin1Char('-') + which + QStringLiteral(".png"));
            dialog->accept();
        });
        QVERIFY(triggerMenuAction(&window, which == QLatin1String("about") ? QStringLiteral("About Velkoro")
                                                                           : QStringLiteral("Help")));
        QVERIFY(answer.allAnswered());
        QVERIFY(saved);
    }
}

QTEST_MAIN(TestMainWindowScreenshot)
#include "tst_mainwindow_screenshot.moc"
