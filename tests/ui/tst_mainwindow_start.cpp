// Start-up of the main window, its menu bar, and the About and Help dialogs.

#include "ConnectDialog.h"
#include "FakeIrcServer.h"
#include "Gestures.h"
#include "Looks.h"
#include "MainWindowProbe.h"
#include "ModalAnswerer.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QSettings>
#include <QStatusBar>
#include <QtTest>

#include <memory>

// Each test builds its own MainWindow and looks into it through a MainWindowProbe, so the
// application object and the stored settings are what the tests share. A slot with a _data partner
// runs once per row. The dialog tests follow one order: hand a handler to ModalAnswerer, trigger
// the menu entry, then ask allAnswered(). The handler has to be in place first, because it acts on
// the dialog while triggerMenuAction is still running.
class TestMainWindowStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithServerTabAndOneConnectDialog();
    void menuEntries_data();
    void menuEntries();
    void actionRolesAndShortcuts_data();
    void actionRolesAndShortcuts();
    void channelListBeforeRegistrationDoesNothing();
    void aboutAndHelp_data();
    void aboutAndHelp();
    void headingsKeepTheirFont_data();
    void headingsKeepTheirFont();
    void dialogsClose_data();
    void dialogsClose();
    void helpScrollBarHandleStandsOut();
    void aboutDescriptionInBalancedLines_data();
    void aboutDescriptionInBalancedLines();
    void closingServerTabDoesNothing();
    void destroyingWindowSaysQuit();
};

// Runs once before the other slots. The two names come before the clearing because a
// default-constructed QSettings picks its store by them. Without the clearing, a theme kept from
// an earlier run would reach the check for "light" in the next test.
void TestMainWindowStart::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
    QSettings().clear();
}

void TestMainWindowStart::startsWithServerTabAndOneConnectDialog()
{
    MainWindow window;
    MainWindowProbe probe(window);

    QCOMPARE(window.windowTitle(), QStringLiteral("Velkoro"));
    QCOMPARE(window.size(), QSize(1280, 720));
    QCOMPARE(probe.tabTexts(), QStringList{QStringLiteral("Server")});
    QCOMPARE(probe.currentTab(), QStringLiteral("Server"));
    QCOMPARE(probe.tabWidget()->tabToolTip(0), QStringLiteral("Server"));
    QCOMPARE(probe.inputLine()->placeholderText(), QStringLiteral("Type a command..."));
    // The window is not shown yet, so isVisible() would be false for every child. isVisibleTo()
    // asks instead whether the widget would appear if the window were shown.
    QVERIFY(!probe.emojiButton()->isVisibleTo(&window));
    QVERIFY(!probe.userList()->isVisibleTo(&window));
    QCOMPARE(probe.connectionState()->text(), QStringLiteral("Disconnected"));
    QVERIFY(window.statusBar()->styleSheet().contains(QLatin1String("#f8d7da")));
    // initTestCase emptied the store, so a value found here has been written since, while the
    // window was being set up.
    QCOMPARE(QSettings().value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(!probe.hasTray()); // the offscreen desktop has no tray

    // The dialog waits for the event loop, then opens once.
    QCOMPARE(window.findChildren<ConnectDialog*>().size(), 0);
    window.show();
    // The retry loop runs the event loop, which is what lets the waiting dialog open.
    QTRY_COMPARE_WITH_TIMEOUT(probe.visibleConnectDialogs(), 1, 5000);
    QCOMPARE(probe.closeConnectDialogs(), 1);
    // closeConnectDialogs() returns how many it closed. After the 1 above, these 50 ms give a
    // second dialog the chance to turn up, and the 0 below shows that none did.
    QTest::qWait(50);
    QCOMPARE(probe.closeConnectDialogs(), 0);
}

// The entries of a menu are joined with '|' in menu order, so one string comparison covers the
// wording, the order and the '&' mnemonics together.
void TestMainWindowStart::menuEntries_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entries");
    QTest::newRow("server") << "&Server" << "&Connect...|&Disconnect|-|&Reconnect|-|&Quit";
    QTest::newRow("user") << "&User" << "Marked Away...|Change Nick...";
    QTest::newRow("channel") << "&Channel" << "&Join channel...|Channel &List";
    QTest::newRow("settings") << "&Settings" << "&Preferences...";
    QTest::newRow("about") << "About" << "About Velkoro|Help";
}

void TestMainWindowStart::menuEntries()
{
    QFETCH(QString, menu);
    QFETCH(QString, entries);
    MainWindow window;
    MainWindowProbe(window).closeConnectDialogs();

    QStringList titles;
    // Stays null when no title equals the row's menu, and the QVERIFY below then ends the test
    // before the pointer is used.
    QMenu* found = nullptr;
    for (QAction* a : window.menuBar()->actions()) {
        titles << a->text();
        if (a->text() == menu)
            found = a->menu();
    }
    // The parentheses keep the commas inside the braces from being read as further arguments of
    // the macro.
    QCOMPARE(titles, (QStringList{"&Server", "&User", "&Channel", "&Settings", "About"}));
    QVERIFY(found);
    QCOMPARE(menuTexts(found).join(QLatin1Char('|')), entries);
}

// TextHeuristicRole is what a QAction has by default: on macOS Qt may then move the entry to the
// application menu, judging by its text. NoRole keeps an entry in the menu it was added to, so the
// first four rows pin those entries in place. An empty QKeySequence means that the action has no
// shortcut.
void TestMainWindowStart::actionRolesAndShortcuts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("role");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("quit") << "&Quit" << int(QAction::NoRole) << QKeySequence(QKeySequence::Quit);
    QTest::newRow("preferences") << "&Preferences..." << int(QAction::NoRole) << QKeySequence();
    QTest::newRow("about") << "About Velkoro" << int(QAction::NoRole) << QKeySequence();
    QTest::newRow("help") << "Help" << int(QAction::NoRole) << QKeySequence();
    QTest::newRow("connect") << "&Connect..." << int(QAction::TextHeuristicRole) << QKeySequence();
    QTest::newRow("away") << "Marked Away..." << int(QAction::TextHeuristicRole) << QKeySequence();
}

void TestMainWindowStart::actionRolesAndShortcuts()
{
    QFETCH(QString, text);
    QFETCH(int, role);
    QFETCH(QKeySequence, shortcut);
    MainWindow window;
    MainWindowProbe(window).closeConnectDialogs();
    QAction* action = menuAction(&window, text);
    QVERIFY(action);
    QCOMPARE(int(action->menuRole()), role);
    QCOMPARE(action->shortcut(), shortcut);
}

// No connection is made here, so the entry is triggered in the unregistered state. A new tab and a
// line in the Server tab are the two effects looked for.
void TestMainWindowStart::channelListBeforeRegistrationDoesNothing()
{
    MainWindow window;
    MainWindowProbe probe(window);
    probe.closeConnectDialogs();
    menuAction(&window, QStringLiteral("Channel &List"))->trigger();
    QCOMPARE(probe.tabTexts(), QStringList{QStringLiteral("Server")});
    QVERIFY(!probe.tab(QStringLiteral("Server")).table); // nothing written
}

void TestMainWindowStart::aboutAndHelp_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("about") << true << "About Velkoro" << QSize(420, 460)
                           << QStringList{"Velkoro", "Version 2.0 Quenmar",
                                          QString::fromUtf8("cross\u2011platform IRC client")};
    QTest::newRow("help") << false << "Help" << QSize(520, 460)
                          << QStringList{"Basic IRC commands", "/join #channel", "Join a channel",
                                         "/help [command]",
                                         QString::fromUtf8("Show help (server\u2011specific)")};
}

void TestMainWindowStart::aboutAndHelp()
{
    QFETCH(bool, about);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QStringList, texts);
    MainWindow window;
    MainWindowProbe probe(window);
    probe.closeConnectDialogs();

    // The handler copies what it sees into these locals, and the comparisons follow after the
    // dialog has closed, when its widgets can no longer be relied on. The starting values fail the
    // checks if the handler never runs.
    QString seenTitle;
    QSize seenSize;
    QString allText;
    QString sheet;
    bool logo = false;
    int helpRows = 0;
    bool okIsDefault = false;
    ModalAnswerer answer;
    answer.then<QDialog>([&](QDialog* dialog) {
        seenTitle = dialog->windowTitle();
        seenSize = dialog->size();
        sheet = dialog->styleSheet();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // The newline keeps a searched text from matching across the end of one label and the
            // start of the next.
            allText += label->text() + QLatin1Char('\n');
            if (!label->pixmap().isNull())
                logo = true;
            // Counts table rows in the label's HTML source. Only a row that opens directly with a
            // plain cell matches, and the sum over all labels is what the Help case compares with
            // 17.
            helpRows += label->text().count(QStringLiteral("<tr><td"));
        }
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("connectButton"));
        // The leading test of ok keeps a missing button from being dereferenced; the flag then
        // stays false and the test fails at okIsDefault.
        okIsDefault = ok && ok->isDefault() && ok->text() == QLatin1String("OK") && ok->width() == 88;
        dialog->accept();
    });
    QVERIFY(triggerMenuAction(&window, about ? QStringLiteral("About Velkoro") : QStringLiteral("Help")));
    QVERIFY(answer.allAnswered());

    QCOMPARE(seenTitle, title);
    QCOMPARE(seenSize, size);
    QVERIFY(logo);
    QVERIFY(okIsDefault);
    for (const QString& text : texts)
        QVERIFY2(allText.contains(text), qPrintable(text));
    // Only About is compared with a sheet of its own; for Help the number of command rows is
    // checked instead.
    if (about)
        QCOMPARE(sheet, QStringLiteral("QDialog { background-color: #FFFFFF; }"));
    else
        QCOMPARE(helpRows, 17);
}

void TestMainWindowStart::headingsKeepTheirFont_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::newRow("about title") << true << "Velkoro" << 26 << true;
    QTest::newRow("about version") << true << "Version 2.0 Quenmar" << 16 << false;
    // The Help dialog runs under the theme's dialog sheet, whose QLabel rule
    // sets 13px for every other label.
    QTest::newRow("help header") << false << "Basic IRC commands" << 18 << true;
}

// The size the heading is drawn at, and with VELKORO_SCREENSHOT_DIR set the
// dialog as shown, saved there.
void TestMainWindowStart::headingsKeepTheirFont()
{
    QFETCH(bool, about);
    QFETCH(QString, text);
    QFETCH(int, points);
    QFETCH(bool, bold);
    MainWindow window;
    MainWindowProbe probe(window);
    probe.closeConnectDialogs();

    qreal shownPoints = 0;
    bool shownBold = false;
    int shownHeight = 0;
    QFont expected;
    ModalAnswerer answer;
    answer.then<QDialog>([&](QDialog* dialog) {
        // If no label has exactly this text, shownPoints stays 0 and the size comparison at the
        // end fails.
        QLabel* heading = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == text)
                heading = label;
        if (heading) {
            // Style sheet rules reach a widget's font when it is polished, so this has to come
            // before the font is read.
            heading->ensurePolished();
            // QFontInfo describes the font really used and gives points even when a sheet set the
            // size in pixels. A heading caught by the 13px rule would come out at 13 * 72 / 96 =
            // 9.75 points on a 96 dpi screen, far from 18.
            shownPoints = QFontInfo(heading->font()).pointSizeF();
            shownBold = heading->font().bold();
            shownHeight = heading->fontMetrics().height();
            // A copy of the heading's font with only the size replaced, so that family and weight
            // cannot cause a difference in the heights compared below.
            expected = heading->font();
            expected.setPointSize(points);
        }
        const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            dialog->grab().save(QStringLiteral("%1/%2.png").arg(dir, about ? "about" : "help"));
        dialog->accept();
    });
    QVERIFY(triggerMenuAction(&window, about ? QStringLiteral("About Velkoro") : QStringLiteral("Help")));
    QVERIFY(answer.allAnswered());

    // Fitting a font to whole pixels can leave a fraction in its point size, which the rounding
    // absorbs.
    QCOMPARE(qRound(shownPoints), points);
    QCOMPARE(shownBold, bold);
    QCOMPARE(shownHeight, QFontMetrics(expected).height());
}

void TestMainWindowStart::dialogsClose_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<QString>("how");
    // Two dialogs times three ways of closing give six rows, tagged "about ok" to "help close".
    // Each formatted tag is a temporary that lives until the end of its statement, which is enough
    // because newRow() copies it.
    for (bool about : {true, false}) {
        const char* name = about ? "about" : "help";
        QTest::newRow(qPrintable(QStringLiteral("%1 ok").arg(name))) << about << "ok";
        QTest::newRow(qPrintable(QStringLiteral("%1 escape").arg(name))) << about << "escape";
        QTest::newRow(qPrintable(QStringLiteral("%1 close").arg(name))) << about << "close";
    }
}

void TestMainWindowStart::dialogsClose()
{
    QFETCH(bool, about);
    QFETCH(QString, how);
    MainWindow window;
    MainWindowProbe probe(window);
    probe.closeConnectDialogs();

    bool closedByItself = false;
    bool fixed = false;
    ModalAnswerer answer;
    answer.then<QDialog>([&](QDialog* dialog) {
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        fixed = dialog->minimumSize() == dialog->maximumSize();
        if (how == QLatin1String("ok"))
            dialog->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        // Read in the same handler, right after the action, so the dialog has to be hidden by the
        // click, key or close() itself. Nothing here calls accept() to help it along.
        closedByItself = !dialog->isVisible();
    });
    QVERIFY(triggerMenuAction(&window, about ? QStringLiteral("About Velkoro") : QStringLiteral("Help")));
    QVERIFY(answer.allAnswered());
    QVERIFY(closedByItself);
    QVERIFY(fixed);
    // A search for QDialog also finds the connect dialogs, so they are taken off. With one of
    // those still there the sum is 1 - 1 = 0; an About or Help dialog left behind under the window
    // would make it 1.
    QCOMPARE(window.findChildren<QDialog*>().size() - window.findChildren<ConnectDialog*>().size(), 0);
}

void TestMainWindowStart::closingServerTabDoesNothing()
{
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(probe.visibleConnectDialogs(), 1, 5000);
    probe.closeConnectDialogs();

    QCOMPARE(probe.closeButton(QStringLiteral("Server")), nullptr);
    // Emitting the signal by hand stands in for a double click on tab 0. The lines after it try
    // the close request for that tab, a request for an index with no tab, and the platform's close
    // shortcut.
    emit probe.tabBar()->tabBarDoubleClicked(0);
    probe.closeTab(0);
    probe.closeTab(-1);
    QTest::keySequence(&window, QKeySequence::Close);
    QCOMPARE(probe.tabTexts(), QStringList{QStringLiteral("Server")});
}

void TestMainWindowStart::destroyingWindowSaysQuit()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    // Held by pointer so that the window can be destroyed in mid-test while the server, declared
    // earlier, goes on listening.
    auto window = std::make_unique<MainWindow>();
    MainWindowProbe probe(*window);
    probe.connection()->connectToServer(server.host(), server.port(), QStringLiteral("me"),
                                        QStringLiteral("Me"), false);
    QVERIFY(server.waitForClient());
    QVERIFY(server.acceptRegistration(QStringLiteral("me")));
    // The server having accepted does not mean that the client has read the reply yet, so the
    // client's own state is awaited too.
    QTRY_VERIFY_WITH_TIMEOUT(probe.connection()->isRegistered(), 5000);

    // From here on the probe refers to a destroyed window and must not be used.
    window.reset();
    QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^QUIT :Velkoro leaving$"))));
}

namespace {

// Mean HSL lightness, 0 to 255, over an area in image pixels. QRect's bottom() and right() are
// inclusive, hence the <=. The division drops the fraction, so two pixels of 100 and 201 give 150;
// an empty area gives 0.
int lightness(const QImage& image, const QRect& area)
{
    qint64 sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++count)
            sum += image.pixelColor(x, y).lightness();
    return count ? int(sum / count) : 0;
}

} // namespace

// The handle sets itself off from the dialog's ground more than the track
// does, as the chat view's does.
void TestMainWindowStart::helpScrollBarHandleStandsOut()
{
    MainWindow window;
    MainWindowProbe probe(window);
    probe.closeConnectDialogs();

    // With all three left at 0 the final check reads 0 > 0 + 30, so it fails if the handler never
    // measures anything.
    int handle = 0;
    int track = 0;
    int ground = 0;
    ModalAnswerer answer;
    answer.then<QDialog>([&](QDialog* dialog) {
        QTest::qWait(100);
        QVERIFY(saveForLooking(dialog, QStringLiteral("help")));
        QScrollBar* bar = dialog->findChild<QScrollArea*>()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // QScrollBar's own initStyleOption() is protected, so the option is filled by hand. The
        // style works out the handle's place and length from the range, the page step and the
        // position.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                          QStyle::SC_ScrollBarSlider, bar);
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                          QStyle::SC_ScrollBarGroove, bar);
        const QImage image = dialog->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QPoint origin = bar->mapTo(dialog, QPoint(0, 0));
        // Turns a rectangle of the bar into image pixels and trims 2 from each side to leave out
        // the borders. With ratio 2 and the bar at (500, 40), a 10 x 60 rectangle at (0, 10)
        // becomes 20 x 120 at (1000, 100), then 16 x 116 at (1002, 102).
        const auto inDialog = [&](const QRect& r) {
            return QRect((r.topLeft() + origin) * ratio, r.size() * ratio).adjusted(2, 2, -2, -2);
        };
        // The smallest gap that passes is 9. The track strip below is then 9 - 4 = 5 high, and 1
        // after the trimming at ratio 1, so there is still something to measure.
        QVERIFY(groove.bottom() > slider.bottom() + 8); // the track shows below the handle
        handle = lightness(image, inDialog(slider));
        track = lightness(image, inDialog(QRect(groove.left(), slider.bottom() + 4, groove.width(),
                                                groove.bottom() - slider.bottom() - 4)));
        // A patch of the dialog beside the bar, starting 12 to its left.
        ground = lightness(image, QRect(QPoint(origin.x() - 12, origin.y() + 4) * ratio, QSize(6, 20)));
        dialog->accept();
    });
    QVERIFY(triggerMenuAction(&window, QStringLiteral("Help")));
    QVERIFY(answer.allAnswered());
    // Distances from the ground are compared, so it does not matter whether the theme is light or
    // dark. With ground 250 and track 240 the handle must differ by more than 40: 200 passes, 215
    // does not.
    QVERIFY2(qAbs(handle - ground) > qAbs(track - ground) + 30,
             qPrintable(QStringLiteral("handle %1, track %2, ground %3").arg(handle).arg(track).arg(ground)));
}

// Where the text wraps depends on the widths of its letters, so the same sentence is tried in
// several families. The row's tag also goes into the picture's name, with '-' for each space.
void TestMainWindowStart::aboutDescriptionInBalancedLines_data()
{
    QTest::addColumn<QString>("family"); // of the application font; empty: as installed
    QTest::newRow("installed fonts") << "";
    QTest::newRow("DejaVu Sans") << "DejaVu Sans";
    QTest::newRow("DejaVu Serif") << "DejaVu Serif";
    QTest::newRow("DejaVu Sans Mono") << "DejaVu Sans Mono";
}

// One line, or two of which neither is much shorter: no word left alone.
void TestMainWindowStart::aboutDescriptionInBalancedLines()
{
    QFETCH(QString, family);
    // The application font is shared by all tests, so it is kept here and set back as soon as the
    // dialog has closed, ahead of the checks below that may return early.
    const QFont before = QApplication::font();
    if (!family.isEmpty())
        QApplication::setFont(QFont(family, before.pointSize()));
    MainWindow window;
    MainWindowProbe probe(window);
    probe.closeConnectDialogs();

    QList<qreal> lines;
    QString words;
    ModalAnswerer answer;
    answer.then<QDialog>([&](QDialog* dialog) {
        QTest::qWait(100);
        QVERIFY(saveForLooking(dialog, QStringLiteral("about-") + QString::fromUtf8(QTest::currentDataTag())
                                                                 .replace(QLatin1Char(' '), QLatin1Char('-'))));
        QLabel* description = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().contains(QLatin1String("IRC client")))
                description = label;
        QVERIFY(description);
        // QLabel does not tell where it breaks its lines, so the same HTML is laid out again in a
        // document with the label's font and width.
        QTextDocument shown;
        shown.setDefaultFont(description->font());
        shown.setHtml(description->text());
        // QTextDocument has a margin of 4 by default, which would narrow the lines by 8 and could
        // move the breaks.
        shown.setDocumentMargin(0);
        shown.setTextWidth(description->contentsRect().width());
        shown.size(); // lays it out
        // simplified() folds line breaks and runs of spaces into single spaces, so the wording can
        // be compared however the text was split.
        words = shown.toPlainText().simplified();
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
            for (int i = 0; i < block.layout()->lineCount(); ++i)
                lines << block.layout()->lineAt(i).naturalTextWidth();
        dialog->accept();
    });
    QVERIFY(triggerMenuAction(&window, QStringLiteral("About Velkoro")));
    QApplication::setFont(before);
    QVERIFY(answer.allAnswered());

    QCOMPARE(words, QStringLiteral("Velkoro is a free, modern, cross\u2011platform IRC client for macOS, Linux and Windows."));
    QVERIFY2(lines.size() == 1 || lines.size() == 2, qPrintable(QString::number(lines.size())));
    if (lines.size() == 2) {
        // With a longer line of 300 px the shorter one needs at least 180, so 190 passes and 170
        // fails.
        const qreal shorter = qMin(lines[0], lines[1]);
        const qreal longer = qMax(lines[0], lines[1]);
        QVERIFY2(shorter >= 0.6 * longer, qPrintable(QStringLiteral("%1 and %2 px").arg(lines[0]).arg(lines[1])));
    }
}

// QTEST_MAIN supplies the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMainWindowStart)
#include "tst_mainwindow_start.moc"
