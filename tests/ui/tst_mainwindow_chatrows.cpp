// Chat rows read back from the document column by column, and the rules for
// highlighting a tab and raising a notification. The window is connected to
// a loopback server as "bob", so bob is the own nickname.

#include "ChatLayout.h"
#include "ChatLog.h"
#include "ChatView.h"
#include "FakeIrcServer.h"
#include "Gestures.h"
#include "Looks.h"
#include "MainWindowProbe.h"
#include "NumericTreeWidgetItem.h"
#include "RichText.h"

#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

// The colour expected of the time column, of service messages and of the own message while away.
// Its parts are 136 each, and the tests compare it for equality, so a shade beside it fails them.
const QColor Grey(136, 136, 136);

// Appends whole copies until the text is long enough, then cuts it to exactly length: ten digits
// asked for 296 become 30 copies, 300 characters, cut to 296. The length counts UTF-16 units, so
// an odd length would halve an emoji. The text must not be empty, since the loop ends only by
// growing.
QString repeat(const QString& text, int length)
{
    QString out;
    while (out.size() < length)
        out += text;
    return out.left(length);
}

// With VELKORO_SHOTS naming a folder, a picture of the widget goes there
// for a person to look at.
bool saveShot(QWidget* widget, const QString& name)
{
    // With the variable unset this yields true without drawing anything, so a QVERIFY around it
    // passes on a normal run. Once a folder is named, a picture that can't be written fails the
    // test; the folder has to exist already, as save() makes none.
    const QString folder = qEnvironmentVariable("VELKORO_SHOTS");
    return folder.isEmpty() || widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Where a row's columns lie in its first line, in the row layout's x.
struct ColumnGeometry
{
    // All four are cursor positions taken beside the column separators. A row on "Server" has a
    // single separator, so there nickEnd equals timeEnd and nickStart equals messageStart; the
    // nickname pair means something only in rows with three columns.
    qreal timeEnd = 0;
    qreal nickStart = 0;
    qreal nickEnd = 0;
    qreal messageStart = 0;
};

// Finds the columns by the first and the last separator in the row's text, so the message itself
// must hold none, or messageStart would move into it. Only the first line of a wrapped row is
// measured.
ColumnGeometry columnGeometry(ChatView* view, const QTextBlock& row)
{
    // Asked for its effect, not its result: until the layout has worked on this block,
    // row.layout() may have no line for lineAt(0) to give.
    view->chatLayout()->blockBoundingRect(row); // lays the row out
    const QTextLine line = row.layout()->lineAt(0);
    const QString text = row.text();
    const int firstTab = int(text.indexOf(ChatLog::ColumnSeparator));
    const int lastTab = int(text.lastIndexOf(ChatLog::ColumnSeparator));
    ColumnGeometry g;
    g.timeEnd = line.cursorToX(firstTab);
    g.nickStart = line.cursorToX(firstTab + 1);
    g.nickEnd = line.cursorToX(lastTab);
    // The position right after the separator, ahead of the space that opens an ordinary message
    // cell. firstCharacterX() measures the first visible character instead.
    g.messageStart = line.cursorToX(lastTab + 1);
    return g;
}

} // namespace

// Each test gets its own server, window and probe from init(), already registered as bob. A test
// either appends rows straight through the probe or sends IRC lines from the server and waits for
// them, then reads the rows back with probe->chat(). Row 0 of a chat is an empty block that
// count() leaves out, so the first real row is row 1 and the last one is row count().
class TestMainWindowChatRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowColumns_data();
    void rowColumns();
    void rowFormats_data();
    void rowFormats();
    void greyRowKeepsItsLinksBlue();
    void firstRowEmptyAndRule();
    void linksBecomeAnchors();
    void columnsKeepTheirWidths_data();
    void columnsKeepTheirWidths();
    void cutColumnShowsWholeTextAsToolTip();
    void rightToLeftStaysInItsColumn_data();
    void rightToLeftStaysInItsColumn();
    void copyGivesTheTextAsWritten();
    void copyKeepsTheLookOfTheRows();
    void formattingCodesAreLeftOut();
    void listTopicsAreLeftWithoutCodes();
    void listTabWritesNothing();
    void attention_data();
    void attention();
    void notificationTextIsShortened();
    void notificationCutKeepsCharactersWhole();
    void activeWindowShowsNoNotification();
    void highlightOnlyOncePerUnseenTab();
    void rowsOfOneTurnAreOneEdit();
    void backgroundTabShowsItsEndWhenShown();
    void emojiInColour_data();
    void emojiInColour();
    void ownRowsWhileAwayAlignWithTheOthers();
    void readerScrolledBackStaysThere();
    void scrollHandleStaysGrabbable();

private:
    // Declared in the order they depend on each other: the probe is built on the window, and the
    // window's connection talks to the server. Members are destroyed in reverse, the same order
    // that cleanup() uses.
    std::unique_ptr<FakeIrcServer> server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

void TestMainWindowChatRows::initTestCase()
{
    // A QSettings made without arguments takes its place in storage from these two names, so they
    // are set before the first window exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
}

// Runs before every data row as well as every plain test, so no row sees the tabs or the away
// state of another. The order matters: the server listens before anything connects to it, and the
// tests start only once the registration is through.
void TestMainWindowChatRows::init()
{
    server = std::make_unique<FakeIrcServer>();
    QVERIFY(server->listen());
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    // The connect dialog appears by itself some time after the window is made. Waiting for it
    // first makes sure there is one to close, where closing at once could come too early and leave
    // it open during the test.
    QTRY_COMPARE_WITH_TIMEOUT(probe->visibleConnectDialogs(), 1, 5000);
    probe->closeConnectDialogs();
    // The inner single quotes make the format literal text, so every time cell reads "[t]"
    // whatever the clock says. Without them Qt would take the t as a format letter of its own.
    probe->setTimestampFormat(QStringLiteral("'[t]'"));

    probe->connection()->connectToServer(server->host(), server->port(), QStringLiteral("bob"),
                                         QStringLiteral("Bob"), false);
    QVERIFY(server->waitForClient());
    QVERIFY(server->acceptRegistration(QStringLiteral("bob")));
    QTRY_VERIFY_WITH_TIMEOUT(probe->connection()->isRegistered(), 5000);
    QCOMPARE(probe->connection()->currentNick(), QStringLiteral("bob"));
}

void TestMainWindowChatRows::cleanup()
{
    // A QVERIFY that fails in init() returns on the spot, for example at listen() while the probe
    // is still null, hence the check. The connection is reached through the probe, so hanging up
    // comes before the resets.
    if (server && probe)
        server->hangUp(*probe->connection());
    // The probe refers to the window and goes first; the server goes last, after the window that
    // was connected to it.
    probe.reset();
    window.reset();
    server.reset();
}

// The cells are given with their padding: a nickname is followed by two spaces and a message in a
// chat tab starts with one. On "Server" there is no nickname cell and no leading space, so its
// rows have two cells, not three.
void TestMainWindowChatRows::rowColumns_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("away");
    QTest::addColumn<QStringList>("cells");

    // Narrow letters: sixteen of them fit the nickname column.
    const QString n17 = QStringLiteral("ijlijlijlijlijlij");
    const QString n16 = n17.left(16);
    QTest::newRow("server") << "Server" << "" << "*** hello" << false << false
                            << QStringList{"[t]", "*** hello"};
    QTest::newRow("channel") << "#c" << "alice" << "hello" << false << false
                             << QStringList{"[t]", "alice  ", " hello"};
    QTest::newRow("no sender") << "#c" << "" << "notice" << false << false
                               << QStringList{"[t]", "  ", " notice"};
    QTest::newRow("private") << "carol" << "carol" << "hi" << false << false
                             << QStringList{"[t]", "carol  ", " hi"};
    // Seventeen characters are one too many: fifteen stay and the ellipsis makes the sixteenth.
    // The next row has exactly sixteen and stays whole, which pins the limit from both sides.
    QTest::newRow("17 chars") << "#c" << n17 << "x" << false << false
                              << QStringList{"[t]", n17.left(15) + QChar(0x2026) + "  ", " x"};
    QTest::newRow("16 chars") << "#c" << n16 << "x" << false << false
                              << QStringList{"[t]", n16 + "  ", " x"};
    // The away tag takes the place of the leading space. It appears only if the sender is the own
    // nickname and the row is no service row, as the two rows after this one show.
    QTest::newRow("own while away") << "#c" << "bob" << "text" << false << true
                                    << QStringList{"[t]", "bob  ", "[Away: lunch] text"};
    QTest::newRow("own service while away") << "#c" << "bob" << "is away (lunch)" << true << true
                                            << QStringList{"[t]", "bob  ", " is away (lunch)"};
    QTest::newRow("other while away") << "#c" << "alice" << "text" << false << true
                                      << QStringList{"[t]", "alice  ", " text"};
    // The literals are split after the codes because a hex escape takes in every hex digit that
    // follows: "\x02bold" would read as \x02b and "old". Where the next letter is no hex digit, as
    // in "\x1ditalic", no split is needed.
    const QString coded = QStringLiteral("\x02" "bold\x02 \x03" "04,01red\x03 \x1ditalic\x1d \x04" "ff8800hex\x0f.");
    QTest::newRow("formatting codes") << "#c" << "alice" << coded << false << false
                                      << QStringList{"[t]", "alice  ", " bold red italic hex."};
    QTest::newRow("formatting codes on Server") << "Server" << "" << coded << false << false
                                                << QStringList{"[t]", "bold red italic hex."};
    // Only the two \x01 marks go; the word ACTION stays as part of the text.
    QTest::newRow("action") << "#c" << "alice" << "\x01" "ACTION waves\x01" << false << false
                            << QStringList{"[t]", "alice  ", " ACTION waves"};
    QTest::newRow("codes in the away message") << "#c" << "bob" << "\x02text" << false << true
                                               << QStringList{"[t]", "bob  ", "[Away: lunch] text"};
}

void TestMainWindowChatRows::rowColumns()
{
    QFETCH(QString, tab);
    QFETCH(QString, sender);
    QFETCH(QString, message);
    QFETCH(bool, service);
    QFETCH(bool, away);
    QFETCH(QStringList, cells);

    probe->setAwayState(away, QStringLiteral("lunch"));
    // A count below zero is lifted to 0, so in a tab opened by this very append the new row is
    // expected as row 1. "Server" starts higher, as its connection rows come before.
    const int before = qMax(0, probe->chat(tab).count()); // "Server" holds the connection rows
    probe->append(tab, message, sender, service);
    QCOMPARE(probe->chat(tab).count(), before + 1);
    // before + 1 serves as the new count and as the row's index at once, because the empty row 0
    // is not counted.
    QCOMPARE(probe->chat(tab).cells(before + 1), cells);
}

// An invalid QColor stands for "no colour set" and is checked as such, which is not the same as
// black. The nickname is bold in every row, so that has no column here.
void TestMainWindowChatRows::rowFormats_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("away");
    QTest::addColumn<QColor>("nickColour"); // invalid: no colour set
    QTest::addColumn<bool>("nickItalic");
    QTest::addColumn<QColor>("messageColour");

    const QString n17 = QStringLiteral("abcdefghijklmnopq");
    QTest::newRow("other") << "alice" << false << false << nickColor("alice") << false << QColor();
    QTest::newRow("service") << "alice" << true << false << nickColor("alice") << false << Grey;
    // The colour comes from the shortened nickname as it is shown, not from the full one. Two long
    // nicknames with the same first fifteen characters would thus share a colour.
    QTest::newRow("truncated colour") << n17 << false << false
                                      << nickColor(n17.left(15) + QChar(0x2026)) << false << QColor();
    QTest::newRow("no sender") << "" << false << false << QColor() << false << QColor();
    QTest::newRow("own") << "bob" << false << false << nickColor("bob") << false << QColor();
    // The own nickname is recognised whatever its case. While away it loses its usual colour for a
    // light grey and turns italic, and the message turns to the darker Grey; without being away,
    // the row before shows the ordinary look.
    QTest::newRow("own in other case while away") << "BOB" << false << true << QColor("#AAAAAA")
                                                  << true << Grey;
}

void TestMainWindowChatRows::rowFormats()
{
    QFETCH(QString, sender);
    QFETCH(bool, service);
    QFETCH(bool, away);
    QFETCH(QColor, nickColour);
    QFETCH(bool, nickItalic);
    QFETCH(QColor, messageColour);

    probe->setAwayState(away, QStringLiteral("lunch"));
    probe->append(QStringLiteral("#c"), QStringLiteral("words"), sender, service);
    const QString tab = QStringLiteral("#c");

    // formatAt() takes the row, then the column: 0 is the time, 1 the nickname, 2 the message. The
    // time is grey in every row, so it needs no data column.
    QCOMPARE(probe->chat(tab).formatAt(1, 0).foreground().color(), Grey);

    const QTextCharFormat nick = probe->chat(tab).formatAt(1, 1);
    QCOMPARE(nick.fontWeight(), 700);
    // The property itself is asked for, because foreground() on a format without one still returns
    // a brush, whose colour is black. Comparing colours alone could not tell "unset" from "set to
    // black".
    QCOMPARE(nick.hasProperty(QTextFormat::ForegroundBrush), nickColour.isValid());
    if (nickColour.isValid())
        QCOMPARE(nick.foreground().color(), nickColour);
    QCOMPARE(nick.fontItalic(), nickItalic);

    const QTextCharFormat text = probe->chat(tab).formatAt(1, 2);
    QCOMPARE(text.hasProperty(QTextFormat::ForegroundBrush), messageColour.isValid());
    if (messageColour.isValid())
        QCOMPARE(text.foreground().color(), messageColour);
    QCOMPARE(text.fontWeight(), int(QFont::Normal));
}

// A grey row's links show in the links' colour, the rest of it grey.
void TestMainWindowChatRows::greyRowKeepsItsLinksBlue()
{
    // The last argument makes this a service row, whose message is grey as a whole; the link
    // inside has to stand out from that.
    probe->append(QStringLiteral("#c"), QStringLiteral("left for https://example.org/x today"),
                  QStringLiteral("alice"), true);
    // value(1) yields an invalid block if the row is missing, where at(1) would stop the whole
    // program on an assertion.
    const QTextBlock row = probe->chat(QStringLiteral("#c")).blocks().value(1);
    const QString text = row.text();
    const QTextCharFormat link = ChatLog::shownFormat(row, int(text.indexOf(QLatin1String("example"))));
    QVERIFY(link.isAnchor());
    QCOMPARE(link.foreground().color(), QColor(0x00, 0x7A, 0xFF));
    QCOMPARE(ChatLog::shownFormat(row, int(text.indexOf(QLatin1String("left")))).foreground().color(), Grey);
    QCOMPARE(ChatLog::shownFormat(row, int(text.indexOf(QLatin1String("today")))).foreground().color(), Grey);
}

void TestMainWindowChatRows::firstRowEmptyAndRule()
{
    // "Server" already holds the rows from connecting, so its count is compared with the one taken
    // here. "#c" is opened by the append below and is expected to hold exactly one.
    const int serverRows = probe->chat(QStringLiteral("Server")).count();
    probe->append(QStringLiteral("Server"), QStringLiteral("one"));
    probe->append(QStringLiteral("#c"), QStringLiteral("one"), QStringLiteral("alice"));

    for (const QString& tab : {QStringLiteral("Server"), QStringLiteral("#c")}) {
        QCOMPARE(probe->chat(tab).blocks().first().text(), QString());
        // trimmed() lets one comparison serve both tabs: the cell is "one" on "Server" and " one"
        // in the channel.
        QCOMPARE(probe->chat(tab).cells(probe->chat(tab).count()).last().trimmed(), QStringLiteral("one"));
        QVERIFY(!probe->chat(tab).document()->isUndoRedoEnabled());
    }
    QCOMPARE(probe->chat(QStringLiteral("Server")).count(), serverRows + 1);
    QCOMPARE(probe->chat(QStringLiteral("#c")).count(), 1);
    auto* server = qobject_cast<ChatView*>(probe->tab(QStringLiteral("Server")).chatView);
    auto* channel = qobject_cast<ChatView*>(probe->tab(QStringLiteral("#c")).chatView);
    QVERIFY(server && channel);
    // A negative value means no line is drawn between the columns, as "Server" has no nickname
    // column to set off.
    QVERIFY(server->columnRule() < 0);
    // That is 204, the last pixel before the message column. The numbers are written out and
    // follow no constant, so moving the rule or changing a column's width needs a change here too.
    QCOMPARE(channel->columnRule(), qreal(85 + 120 - 1));
}

void TestMainWindowChatRows::linksBecomeAnchors()
{
    probe->append(QStringLiteral("#c"), QStringLiteral("see https://example.org/a now"),
                  QStringLiteral("alice"));
    const QTextBlock row = probe->chat(QStringLiteral("#c")).blocks().at(1);
    QStringList anchors;
    // Walks the runs of equal format within the row. The list compared below has a single entry,
    // so the link must be one unbroken run and take in neither the space before it nor the " now"
    // after it.
    for (QTextBlock::iterator it = row.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            anchors << it.fragment().text() + QLatin1Char('>') + it.fragment().charFormat().anchorHref();
    QCOMPARE(anchors, QStringList{QStringLiteral("https://example.org/a>https://example.org/a")});
}

// Covers both ways a nickname gets too long: sixteen W's are within the character limit but too
// wide in pixels, while the seventeen letters exceed the limit by count.
void TestMainWindowChatRows::columnsKeepTheirWidths_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("timestampFormat");
    QTest::addColumn<QString>("sender");

    const QString wide = QStringLiteral("WWWWWWWWWWWWWWWW");
    const QString longTime = QStringLiteral("[yyyy-MM-dd HH:mm:ss]");
    QTest::newRow("wide nick") << "#c" << "[HH:mm:ss]" << wide;
    QTest::newRow("17 characters") << "#c" << "[HH:mm:ss]" << "abcdefghijklmnopq";
    QTest::newRow("no sender") << "#c" << "[HH:mm:ss]" << "";
    QTest::newRow("long time") << "#c" << longTime << "alice";
    QTest::newRow("both") << "#c" << longTime << wide;
    QTest::newRow("private") << "carol" << longTime << wide;
    QTest::newRow("server, long time") << "Server" << longTime << "";
}

// Appends a plain row and then the one under test to the same tab, and compares where their
// messages start. The plain row keeps the short time format, so a long time in the second row must
// not push its message to the right.
void TestMainWindowChatRows::columnsKeepTheirWidths()
{
    QFETCH(QString, tab);
    QFETCH(QString, timestampFormat);
    QFETCH(QString, sender);

    // A plain row first, then the one under test.
    probe->setTimestampFormat(QStringLiteral("[HH:mm:ss]"));
    probe->append(tab, QStringLiteral("plain"), tab == QLatin1String("Server") ? QString() : "alice");
    probe->setTimestampFormat(timestampFormat);
    probe->append(tab, QStringLiteral("hello"), sender);
    const ChatRows rows = probe->chat(tab);
    auto* view = qobject_cast<ChatView*>(probe->tab(tab).chatView);
    QVERIFY(view);
    // Both rows are already in, so the last index is the tested row and the one before it the
    // plain row. Counting from the end also works on "Server", where connection rows come first.
    const ColumnGeometry plain = columnGeometry(view, rows.blocks().at(rows.count() - 1));
    const ColumnGeometry row = columnGeometry(view, rows.blocks().at(rows.count()));

    const bool server = tab == QLatin1String("Server");
    // The message starts one padding after the columns before it: only the time on "Server", time
    // and nickname elsewhere.
    const int messageColumn = (server ? ChatLog::TimeWidth : ChatLog::TimeWidth + ChatLog::NickWidth)
        + ChatLog::CellPadding;
    QCOMPARE(plain.messageStart, qreal(messageColumn));
    QCOMPARE(row.messageStart, plain.messageStart);
    // The time has to end a padding short of its column, so that a cut time doesn't touch the
    // nickname. The same gap is asked for on the right of the nickname below.
    QVERIFY2(row.timeEnd <= ChatLog::TimeWidth - ChatLog::CellPadding, qPrintable(QString::number(row.timeEnd)));
    if (!server) {
        QVERIFY2(row.nickStart >= ChatLog::TimeWidth, qPrintable(QString::number(row.nickStart)));
        QVERIFY2(row.nickEnd <= ChatLog::TimeWidth + ChatLog::NickWidth - ChatLog::CellPadding,
                 qPrintable(QString::number(row.nickEnd)));
    }
}

void TestMainWindowChatRows::cutColumnShowsWholeTextAsToolTip()
{
    const QString wide = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
    probe->setTimestampFormat(QStringLiteral("'[2024-05-01 12:34:56]'"));
    // Row 1 has both columns too wide, row 2 only its time, row 3 neither. The nickname of row 2
    // is the one that must show no tool tip.
    probe->append(QStringLiteral("#c"), QStringLiteral("hello"), wide);
    probe->append(QStringLiteral("#c"), QStringLiteral("hello"), QStringLiteral("alice"));
    probe->setTimestampFormat(QStringLiteral("[HH:mm:ss]"));
    probe->append(QStringLiteral("#c"), QStringLiteral("a plain row, long enough to wrap in the message column "
                                                        "of the view so that its wrapped lines can be seen to "
                                                        "start where the first line does"),
                  QStringLiteral("carol"));
    probe->makeCurrent(QStringLiteral("#c"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* view = qobject_cast<ChatView*>(probe->tab(QStringLiteral("#c")).chatView);
    QVERIFY(view);
    // Done before any point is worked out, since scrolling afterwards would move the rows away
    // from under the pointer.
    view->scrollToEnd();
    const ChatRows rows = probe->chat(QStringLiteral("#c"));

    // Both cut columns end in an ellipsis; the row's text keeps its columns.
    const QStringList cells = rows.cells(1);
    QCOMPARE(cells.size(), 3);
    QVERIFY(cells.at(0).endsWith(QChar(0x2026)));
    QVERIFY(cells.at(1).endsWith(QStringLiteral("\u2026  ")));
    // chopped(3) takes off the ellipsis and the two spaces, leaving the letters still shown. How
    // many fit depends on the font, so the test asks only that they begin the full nickname.
    QVERIFY(wide.startsWith(cells.at(1).chopped(3)));
    QCOMPARE(cells.at(2), QStringLiteral(" hello"));
    QCOMPARE(rows.cells(2).at(1), QStringLiteral("alice  "));

    // The pointer over a cut column shows the whole text; over a whole one,
    // nothing.
    const auto tipOver = [view](int row, int column) {
        return toolTipAt(view, pointOverColumn(view, row, column));
    };
    QCOMPARE(tipOver(1, 1), wide);
    QCOMPARE(tipOver(1, 0), QStringLiteral("[2024-05-01 12:34:56]"));
    QCOMPARE(tipOver(2, 1), QString());
    QToolTip::hideText();
    QVERIFY(saveShot(view, QStringLiteral("wide-columns")));
}

namespace {

// The middle of the glyph drawn for the character at pos, whichever way it
// runs; the glyph's own box would have no width for a space.
qreal glyphCentre(const QTextLine& line, int pos)
{
    // Asks for the drawn run of this one character. A direction mark, or anything else without a
    // glyph, leads to NaN, and every comparison with NaN is false: such a character fails a check
    // unless the caller excuses it.
    const QList<QGlyphRun> runs = line.glyphRuns(pos, 1);
    if (runs.isEmpty() || runs.first().positions().isEmpty())
        return qQNaN();
    const QGlyphRun& run = runs.first();
    const qreal advance = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes()).value(0).x();
    // The run gives the glyph's left origin even where the text runs right to left, so adding half
    // the advance finds the middle in both directions.
    return run.positions().first().x() + advance / 2;
}

// Both texts end in "!", which has no direction of its own and takes the one of the text around
// it. Where it is drawn tells which way the message as a whole was laid out.
const QString Hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd!");
const QString Arabic = QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645!");

} // namespace

void TestMainWindowChatRows::rightToLeftStaysInItsColumn_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");

    QTest::newRow("server") << "Server" << "" << Hebrew;
    QTest::newRow("no sender") << "#c" << "" << Hebrew;
    QTest::newRow("arabic") << "#c" << "alice" << Arabic;
    QTest::newRow("hebrew nick") << "#c" << QStringLiteral("\u05d3\u05e0\u05d9") << Hebrew;
    // U+202E forces all text after it to run right to left until something ends it. Unless the
    // nickname is kept apart, it would reverse the columns that follow.
    QTest::newRow("override in the nick") << "#c" << QStringLiteral("a\u202ebc") << Hebrew;
    QTest::newRow("private") << "carol" << "carol" << Arabic;
}

void TestMainWindowChatRows::rightToLeftStaysInItsColumn()
{
    QFETCH(QString, tab);
    QFETCH(QString, sender);
    QFETCH(QString, message);

    // The default time holds no letter, nothing that reads left to right.
    probe->setTimestampFormat(QStringLiteral("[HH:mm:ss]"));
    probe->append(tab, message, sender);
    const ChatRows rows = probe->chat(tab);
    auto* view = qobject_cast<ChatView*>(probe->tab(tab).chatView);
    QVERIFY(view);
    const QTextBlock row = rows.blocks().at(rows.count());
    view->chatLayout()->blockBoundingRect(row);
    QCOMPARE(row.layout()->lineCount(), 1);
    const QTextLine line = row.layout()->lineAt(0);
    const QString text = row.text();

    // Time, nickname and message keep their places from the left; every
    // glyph of a column stands inside it.
    const bool server = tab == QLatin1String("Server");
    const int messageColumn = (server ? ChatLog::TimeWidth : ChatLog::TimeWidth + ChatLog::NickWidth)
        + ChatLog::CellPadding;
    const int firstTab = int(text.indexOf(ChatLog::ColumnSeparator));
    const int lastTab = int(text.lastIndexOf(ChatLog::ColumnSeparator));
    // (Direction marks draw nothing.)
    const auto drawn = [&](int pos) { return text.at(pos).category() != QChar::Other_Format; };
    // No exception for marks here, unlike in the next two loops: a character in the time column
    // that draws nothing gives NaN and fails.
    for (int pos = 0; pos < firstTab; ++pos)
        QVERIFY2(glyphCentre(line, pos) < ChatLog::TimeWidth, qPrintable(QString::number(pos)));
    for (int pos = firstTab + 1; pos < lastTab; ++pos) {
        const qreal x = glyphCentre(line, pos);
        // A drawn character has to stand strictly between the end of the time column and the start
        // of the message; undrawn marks are passed over before their NaN can count.
        QVERIFY2(!drawn(pos) || (x > ChatLog::TimeWidth && x < messageColumn), qPrintable(QString::number(pos)));
    }
    for (int pos = lastTab + 1; pos < text.size(); ++pos)
        QVERIFY2(!drawn(pos) || glyphCentre(line, pos) > messageColumn, qPrintable(QString::number(pos)));

    // The message reads right to left on its own: its closing "!" stands at
    // its left end.
    const int first = int(text.indexOf(message.at(0), lastTab));
    const int bang = int(text.lastIndexOf(QLatin1Char('!')));
    // In the text the "!" comes after the first letter; the check below wants it drawn to the left
    // of that letter. Only both together show that the message runs right to left.
    QVERIFY(first > lastTab && bang > first);
    QVERIFY2(glyphCentre(line, bang) < glyphCentre(line, first),
             qPrintable(QStringLiteral("%1 against %2").arg(glyphCentre(line, bang)).arg(glyphCentre(line, first))));
    QVERIFY(saveShot(view, QStringLiteral("right-to-left-") + QString::fromLatin1(QTest::currentDataTag())
                               .replace(QLatin1Char(' '), QLatin1Char('-'))));
}

void TestMainWindowChatRows::copyGivesTheTextAsWritten()
{
    probe->setTimestampFormat(QStringLiteral("'[t]'"));
    probe->append(QStringLiteral("#c"), Hebrew, QStringLiteral("alice"));
    probe->append(QStringLiteral("#c"), QStringLiteral("plain"), QStringLiteral("bob"));
    auto* view = qobject_cast<ChatView*>(probe->tab(QStringLiteral("#c")).chatView);
    QVERIFY(view);
    view->selectAll();
    view->copy();
    // Starts with a line break because selectAll() takes in the empty row 0. The padding spaces
    // and the separators are copied as they are.
    const QString expected = QStringLiteral("\n[t]\talice  \t ") + Hebrew + QStringLiteral("\n[t]\tbob  \t plain");
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasHtml());
    QVERIFY(data->html().contains(Hebrew));
    // The marks that keep directions apart are in the document for display only. Each format on
    // the clipboard is searched, as plain text and HTML are separate copies and one could be free
    // of them while the other is not.
    for (const QString& format : data->formats()) {
        const QString content = QString::fromUtf8(data->data(format));
        QVERIFY2(!content.contains(ChatLog::IsolateStart) && !content.contains(ChatLog::IsolateEnd),
                 qPrintable(format));
    }
}

// What is pasted into a rich text editor looks as the rows do: the time and
// a service row grey, the nickname bold in its colour.
void TestMainWindowChatRows::copyKeepsTheLookOfTheRows()
{
    probe->setTimestampFormat(QStringLiteral("'[t]'"));
    probe->append(QStringLiteral("#c"), QStringLiteral("hello there"), QStringLiteral("alice"));
    probe->append(QStringLiteral("#c"), QStringLiteral("alice has left"), QStringLiteral("alice"), true);
    auto* view = qobject_cast<ChatView*>(probe->tab(QStringLiteral("#c")).chatView);
    QVERIFY(view);
    // From within the first row's time on, as a drag would select.
    QTextCursor selection(view->document());
    // One past the start of row 1, so the "[" stays out of the selection; that is why the pasted
    // text below begins with "t]". It makes the copy start in the middle of a run of one format.
    selection.setPosition(view->document()->findBlockByNumber(1).position() + 1);
    selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    view->copy();
    QTextDocument pasted;
    pasted.setHtml(QGuiApplication::clipboard()->mimeData()->html());
    QCOMPARE(pasted.toPlainText(), QStringLiteral("t]\talice  \t hello there\n[t]\talice  \t alice has left"));
    // Finds the given occurrence, counted from 0, by searching on from the previous hit, and
    // returns the format of its first character. The text has to occur often enough, as a search
    // without a hit is not caught here.
    const auto formatOf = [&](const QString& text, int nth) {
        QTextCursor found(&pasted);
        for (int i = 0; i <= nth; ++i)
            found = pasted.find(text, found);
        QTextCursor at(&pasted);
        // charFormat() describes the character before the cursor. At the start of the hit it would
        // thus report the separator or space in front of it, so the cursor goes one further.
        at.setPosition(found.selectionStart() + 1);
        return at.charFormat();
    };
    QCOMPARE(formatOf(QStringLiteral("t]"), 0).foreground().color(), Grey);
    QCOMPARE(formatOf(QStringLiteral("alice"), 0).foreground().color(), nickColor(QStringLiteral("alice")));
    QCOMPARE(formatOf(QStringLiteral("alice"), 0).fontWeight(), 700);
    // An ordinary message carries no colour of its own, so pasted text takes the colour of the
    // document it lands in.
    QVERIFY(!formatOf(QStringLiteral("hello"), 0).hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(formatOf(QStringLiteral("has left"), 0).foreground().color(), Grey);
}

void TestMainWindowChatRows::formattingCodesAreLeftOut()
{
    const QStringList messages{
        QStringLiteral("\x03" "04,01red on black\x03 and \x02\x1f" "bold underlined\x0f again"),
        QStringLiteral("\x01" "ACTION waves at everyone\x01"),
        QStringLiteral("see \x03" "12https://example.org/page\x03 now"),
    };
    for (const QString& message : messages)
        probe->append(QStringLiteral("#c"), message, QStringLiteral("alice"));
    const ChatRows rows = probe->chat(QStringLiteral("#c"));
    // Anything below 0x20 is a control character, and the codes are among them. Only the separator
    // between columns and the line break between rows are let through.
    for (const QChar c : rows.text())
        QVERIFY2(c.unicode() >= 0x20 || c == ChatLog::ColumnSeparator || c == QLatin1Char('\n'),
                 qPrintable(QString::number(c.unicode(), 16)));
    QCOMPARE(rows.senderAndText(),
             (QStringList{"alice|red on black and bold underlined again", "alice|ACTION waves at everyone",
                          "alice|see https://example.org/page now"}));
    // A link stops where the text does, not at a code's digits.
    QStringList anchors;
    // The third message is row 3, after the empty row 0. Its link sits between a colour code with
    // digits and a closing code, and neither may end up in the address.
    for (QTextBlock::iterator it = rows.blocks().at(3).begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            anchors << it.fragment().charFormat().anchorHref();
    QCOMPARE(anchors, QStringList{QStringLiteral("https://example.org/page")});

    probe->makeCurrent(QStringLiteral("#c"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(saveShot(probe->tab(QStringLiteral("#c")).chatView, QStringLiteral("formatting-codes")));
}

void TestMainWindowChatRows::listTopicsAreLeftWithoutCodes()
{
    QAction* list = menuAction(window.get(), QStringLiteral("Channel &List"));
    QVERIFY(list);
    list->trigger();
    // The answer to LIST in its usual three parts: 321 opens it, 322 gives one channel with its
    // user count and topic, 323 closes it.
    server->sendLine(QStringLiteral(":srv 321 bob Channel :Users  Name"));
    server->sendLine(QStringLiteral(":srv 322 bob #a 5 :\x02Welcome\x02 to \x03" "04,01#a\x03!"));
    server->sendLine(QStringLiteral(":srv 322 bob #b 3 :plain topic"));
    server->sendLine(QStringLiteral(":srv 323 bob :End of /LIST"));
    // The list widget doesn't exist until the tab is open, so a null pointer counts as 0 entries
    // and the wait goes on.
    QTRY_COMPARE_WITH_TIMEOUT(probe->channelList() ? probe->channelList()->topLevelItemCount() : 0, 2, 5000);
    QTreeWidget* tree = probe->channelList();
    QStringList topics;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        topics << tree->topLevelItem(i)->text(NumericTreeWidgetItem::TopicColumn);
    // Sorting makes the comparison independent of the order in the tree. Capitals come before
    // small letters here, so "Welcome" precedes "plain".
    topics.sort();
    QCOMPARE(topics, (QStringList{"Welcome to #a!", "plain topic"}));

    // The search finds the topic as it shows.
    typeInto(probe->channelSearch(), QStringLiteral("welcome to #a"));
    QStringList shown;
    // The search hides entries and leaves them in the tree, so their number stays 2 and isHidden()
    // has to be asked. The small "w" finds "Welcome", and the phrase runs across the place where
    // the bold code was removed.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (!tree->topLevelItem(i)->isHidden())
            shown << tree->topLevelItem(i)->text(NumericTreeWidgetItem::ChannelColumn);
    QCOMPARE(shown, QStringList{"#a"});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(saveShot(tree, QStringLiteral("list-topics")));
}

void TestMainWindowChatRows::listTabWritesNothing()
{
    probe->addListTab();
    // Has to stand before the append that causes the warning. It also demands the warning: if the
    // exact text doesn't come, the test fails.
    QTest::ignoreMessage(QtWarningMsg, "appendMessageToTab: chatView is null for tab \"List\"");
    // This text would count as a mention in a channel, so the missing highlight below is due to
    // the tab and not to the words.
    probe->append(QStringLiteral("List"), QStringLiteral("bob"), QStringLiteral("alice"));
    QVERIFY(!probe->tab(QStringLiteral("List")).highlighted);
}

// Each row names the tab that gets the message, the tab in front, and what should follow. In a
// channel only a mention by someone else counts; in a private chat every message from the other
// side does, and neither counts in the tab already in front.
void TestMainWindowChatRows::attention_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<QString>("notification"); // empty: none

    // The mention is found regardless of case, and the notification reads tab, sender, text. A
    // private chat, where tab and sender are the same, names only the sender: "carol: psst".
    QTest::newRow("mention with colon") << "#chan" << "#other" << "alice" << "Bob: hi" << false << ""
                                        << true << "#chan: alice: Bob: hi";
    QTest::newRow("not a whole word") << "#chan" << "#other" << "alice" << "bobby hi" << false << ""
                                      << false << "";
    QTest::newRow("service mention") << "#chan" << "#other" << "alice" << "kicked bob" << true << ""
                                     << true << "#chan: alice: kicked bob";
    QTest::newRow("own mention") << "#chan" << "#other" << "bob" << "bob here" << false << ""
                                 << false << "";
    QTest::newRow("mention in current tab") << "#chan" << "#chan" << "alice" << "bob!" << false << ""
                                            << false << "";
    QTest::newRow("no mention") << "#chan" << "#other" << "alice" << "hello" << false << ""
                                << false << "";
    QTest::newRow("private") << "carol" << "#other" << "carol" << "psst" << false << ""
                             << true << "carol: psst";
    QTest::newRow("private service") << "carol" << "#other" << "carol" << "is back online" << true
                                     << "" << true << "carol: is back online";
    QTest::newRow("private current") << "carol" << "carol" << "carol" << "psst" << false << ""
                                     << false << "";
    // During a nick change the new nickname already counts as the own one, again regardless of
    // case, so "newbob" matches the pending "NewBob" and nothing is raised.
    QTest::newRow("own pending nick") << "carol" << "#other" << "newbob" << "psst" << false
                                      << "NewBob" << false << "";
    QTest::newRow("server") << "Server" << "#other" << "" << "bob" << false << "" << false << "";
    // The codes are gone before the mention is looked for. Otherwise the colour's digits would
    // join the nickname to "04bob", which is no whole word "bob".
    QTest::newRow("coloured mention") << "#chan" << "#other" << "alice" << "\x03" "04bob\x03: hi" << false
                                      << "" << true << "#chan: alice: bob: hi";
    QTest::newRow("private with codes") << "carol" << "#other" << "carol" << "\x02psst" << false << ""
                                        << true << "carol: psst";
}

void TestMainWindowChatRows::attention()
{
    QFETCH(QString, tab);
    QFETCH(QString, current);
    QFETCH(QString, sender);
    QFETCH(QString, message);
    QFETCH(bool, service);
    QFETCH(QString, pending);
    QFETCH(bool, highlighted);
    QFETCH(QString, notification);

    // Opens all three tabs beforehand with rows from the own nickname, which raise neither
    // highlight nor notification. makeCurrent() below thus finds its tab, and the tested append
    // opens none.
    for (const char* name : {"carol", "#chan", "#other"})
        probe->append(QString::fromLatin1(name), QStringLiteral("x"), QStringLiteral("bob"));
    probe->makeCurrent(current);
    probe->setPendingNewNick(pending);
    // Cleared before the spy starts, so that nothing left from connecting is counted as a
    // notification.
    window->statusBar()->clearMessage();
    QSignalSpy messages(window->statusBar(), &QStatusBar::messageChanged);

    probe->append(tab, message, sender, service);

    QCOMPARE(probe->tab(tab).highlighted, highlighted);
    QCOMPARE(probe->tabBar()->isHighlighted(probe->tabIndex(tab)), highlighted);
    QStringList shown;
    // The signal also comes with an empty text when a message goes away; only real texts count as
    // notifications.
    for (const auto& args : messages)
        if (!args.at(0).toString().isEmpty())
            shown << args.at(0).toString();
    QCOMPARE(shown, notification.isEmpty() ? QStringList() : QStringList{notification});
}

void TestMainWindowChatRows::notificationTextIsShortened()
{
    probe->append(QStringLiteral("#other"), QStringLiteral("x"), QStringLiteral("bob"));
    probe->append(QStringLiteral("#chan"), QStringLiteral("x"), QStringLiteral("bob"));
    // Four characters and 296 digits make 300. The notification keeps the first 252 and adds three
    // dots, 255 together, not counting the "#chan: alice: " in front; the chat row keeps all 300.
    const QString text = QStringLiteral("bob ") + repeat(QStringLiteral("0123456789"), 296);
    probe->append(QStringLiteral("#chan"), text, QStringLiteral("alice"));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("#chan: alice: ") + text.left(252) + QStringLiteral("..."));
    QCOMPARE(probe->chat(QStringLiteral("#chan")).cells(2).last(), QLatin1Char(' ') + text);
}

// An emoji is two UTF-16 units: the cut never parts them.
void TestMainWindowChatRows::notificationCutKeepsCharactersWhole()
{
    probe->append(QStringLiteral("#other"), QStringLiteral("x"), QStringLiteral("bob"));
    probe->append(QStringLiteral("#chan"), QStringLiteral("x"), QStringLiteral("bob"));
    // "bob " and 247 letters fill positions 0 to 250, so the first emoji takes 251 and 252. A cut
    // after 252 units would keep just its first half; the expected text therefore ends one
    // earlier, at 251.
    const QString text = QStringLiteral("bob ") + QString(247, QLatin1Char('a'))
        + repeat(QStringLiteral("\U0001F600"), 40);
    QCOMPARE(text.at(251).isHighSurrogate(), true);
    probe->append(QStringLiteral("#chan"), text, QStringLiteral("alice"));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("#chan: alice: ") + text.left(251) + QStringLiteral("..."));
}

void TestMainWindowChatRows::activeWindowShowsNoNotification()
{
    window->show();
    window->activateWindow();
    // The other notification tests never show the window. Here it must truly be active, because
    // that alone is what keeps the message back; the tab is still highlighted.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    probe->append(QStringLiteral("#other"), QStringLiteral("x"), QStringLiteral("bob"));
    probe->append(QStringLiteral("#chan"), QStringLiteral("x"), QStringLiteral("bob"));
    window->statusBar()->clearMessage();
    probe->append(QStringLiteral("#chan"), QStringLiteral("hey bob"), QStringLiteral("alice"));
    QVERIFY(probe->tab(QStringLiteral("#chan")).highlighted);
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

void TestMainWindowChatRows::highlightOnlyOncePerUnseenTab()
{
    probe->append(QStringLiteral("#other"), QStringLiteral("x"), QStringLiteral("bob"));
    probe->append(QStringLiteral("carol"), QStringLiteral("one"), QStringLiteral("carol"));
    const int index = probe->tabIndex(QStringLiteral("carol"));
    QVERIFY(probe->tabBar()->isHighlighted(index));
    QVERIFY(probe->tabBar()->blinkState(index));
    // Waits for the dark half of the blink. If the next message started the highlight anew, the
    // tab would be lit again at once, which the check after the append would notice.
    QTRY_VERIFY_WITH_TIMEOUT(!probe->tabBar()->blinkState(index), 2000);

    QSignalSpy messages(window->statusBar(), &QStatusBar::messageChanged);
    probe->append(QStringLiteral("carol"), QStringLiteral("two"), QStringLiteral("carol"));
    // The spy is made after the first notification, so the one signal belongs to the second
    // message.
    QCOMPARE(messages.size(), 1);                      // a second notification
    QVERIFY(!probe->tabBar()->blinkState(index));      // but the blink goes on where it was

    probe->makeCurrent(QStringLiteral("carol"));
    QVERIFY(!probe->tab(QStringLiteral("carol")).highlighted);
    QVERIFY(!probe->tabBar()->isHighlighted(index));
    // Once seen, the tab has lost its highlight; with another tab in front, the next message has
    // to raise it afresh.
    probe->makeCurrent(QStringLiteral("#other"));
    probe->append(QStringLiteral("carol"), QStringLiteral("three"), QStringLiteral("carol"));
    QVERIFY(probe->tabBar()->isHighlighted(index));
}

void TestMainWindowChatRows::rowsOfOneTurnAreOneEdit()
{
    probe->append(QStringLiteral("#c"), QStringLiteral("first"), QStringLiteral("alice"));
    // Lets the event loop run once, so that the edit of the first row is finished and not counted
    // by the spy.
    QTest::qWait(0);
    QSignalSpy changes(probe->chat(QStringLiteral("#c")).document(), &QTextDocument::contentsChange);
    for (int i = 0; i < 50; ++i)
        probe->append(QStringLiteral("#c"), QString::number(i), QStringLiteral("alice"));
    // contentsChange is what makes the layout work. All 50 rows wait for one signal that comes
    // when the event loop runs again, although count() sees their text already: the first row and
    // 50 more make 51.
    QCOMPARE(changes.size(), 0);
    QCOMPARE(probe->chat(QStringLiteral("#c")).count(), 51); // the text is there at once
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 1000);
    QTextBrowser* view = probe->tab(QStringLiteral("#c")).chatView;
    QVERIFY(view->textCursor().atEnd());
}

// Rows that arrive in a background tab are laid out when the tab is shown,
// and the tab opens on its last row.
void TestMainWindowChatRows::backgroundTabShowsItsEndWhenShown()
{
    window->resize(800, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    probe->append(QStringLiteral("#front"), QStringLiteral("here"), QStringLiteral("bob"));
    probe->makeCurrent(QStringLiteral("#front"));
    for (int i = 0; i < 300; ++i)
        probe->append(QStringLiteral("#back"), QStringLiteral("row %1").arg(i), QStringLiteral("alice"));
    // Gives pending work a chance to run while the tab is hidden, so the rows have really arrived
    // in the background before the tab is shown.
    QTest::qWait(0);
    ChatView* view = probe->tab(QStringLiteral("#back")).chatView;
    QVERIFY(!view->isVisible());

    probe->makeCurrent(QStringLiteral("#back"));
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 2000);
    const QScrollBar* bar = view->verticalScrollBar();
    // The maximum must be above 0, or a view too short to scroll would pass with 0 equal to 0.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), 2000);
    QVERIFY(view->textCursor().atEnd());
    const QTextBlock last = view->document()->lastBlock();
    const QRectF lastRow = view->chatLayout()->blockBoundingRect(last);
    // Bar value and layout share one scale, so value plus viewport height is the lowest visible y.
    // One pixel is allowed for rounding; with the check on the top below, the whole last row is in
    // view.
    QVERIFY2(lastRow.bottom() <= bar->value() + view->viewport()->height() + 1,
             qPrintable(QStringLiteral("last row ends at %1, view shows up to %2")
                            .arg(lastRow.bottom()).arg(bar->value() + view->viewport()->height())));
    QVERIFY(lastRow.top() >= bar->value());
}

namespace {

// Turns the mouse wheel over the view: notches up when positive.
void turnWheel(ChatView* view, int notches)
{
    QWidget* viewport = view->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // Qt counts a wheel's turn in eighths of a degree, and a usual notch of 15 degrees is 120. The
    // event goes to the viewport, the part of a scroll area that receives the mouse.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
}

} // namespace

// At the end the view follows the new rows; scrolled back, it stays with
// what the reader reads while the rows pile up below.
void TestMainWindowChatRows::readerScrolledBackStaysThere()
{
    window->resize(800, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The server reports bob's own join, which opens the channel's tab and brings it to the front,
    // as the wait below requires.
    server->sendLine(QStringLiteral(":bob!u@h JOIN #c"));
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), QStringLiteral("#c"), 5000);
    int sent = 0;
    // Numbers go on from call to call, since sent is shared: the first 200 rows are 0 to 199, the
    // next five 200 to 204. Lines arrive in the order sent, so waiting for the last one covers
    // them all. The count must be above 0.
    const auto rowsArrive = [&](int count) {
        for (const int end = sent + count; sent < end; ++sent)
            server->sendLine(QStringLiteral(":alice!u@h PRIVMSG #c :row %1").arg(sent));
        const QString last = QStringLiteral("alice|row %1").arg(sent - 1);
        return QTest::qWaitFor([&] { return probe->rows(QStringLiteral("#c")).last() == last; }, 5000);
    };
    ChatView* view = probe->tab(QStringLiteral("#c")).chatView;
    QScrollBar* bar = view->verticalScrollBar();
    const auto atEnd = [bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };

    QVERIFY(rowsArrive(200));
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(), 2000);
    QVERIFY(rowsArrive(5));
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(), 2000);

    turnWheel(view, 5);
    const int reading = bar->value();
    // Taken before more rows come. Its later growth proves that the view had something to follow,
    // so an unchanged position means it stayed by choice.
    const int range = bar->maximum();
    QVERIFY(reading < range);
    const QPoint topLeft(10, 10);
    const int topRow = view->cursorForPosition(topLeft).blockNumber();
    QVERIFY(rowsArrive(100));
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > range);
    QCOMPARE(bar->value(), reading);
    // The same scroll value could still show other rows if those above had changed their height;
    // the row under the top left corner settles it.
    QCOMPARE(view->cursorForPosition(topLeft).blockNumber(), topRow);

    // Back at the end, it follows again.
    for (int turns = 0; turns < 100 && !atEnd(); ++turns)
        turnWheel(view, -5);
    // The loop above gives up after 100 turns, so this check fails a view that can't get back to
    // its end instead of letting the test hang.
    QVERIFY(atEnd());
    QVERIFY(rowsArrive(5));
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(), 2000);
    const QRectF last = view->chatLayout()->blockBoundingRect(view->document()->lastBlock());
    QVERIFY(last.bottom() <= bar->value() + view->viewport()->height() + 1);
}

// However long the log, the scroll bar's handle stays big enough to see and
// to take with the pointer.
void TestMainWindowChatRows::scrollHandleStaysGrabbable()
{
    window->resize(800, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    server->sendLine(QStringLiteral(":bob!u@h JOIN #c"));
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), QStringLiteral("#c"), 5000);
    const int rows = 5000;
    for (int i = 0; i < rows; ++i)
        server->sendLine(QStringLiteral(":alice!u@h PRIVMSG #c :row %1").arg(i));
    const QString last = QStringLiteral("alice|row %1").arg(rows - 1);
    QVERIFY(QTest::qWaitFor([&] { return probe->rows(QStringLiteral("#c")).last() == last; }, 10000));
    QScrollBar* bar = probe->tab(QStringLiteral("#c")).chatView->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), 2000);

    // At the end of the log the handle lies at the bottom: every pixel down
    // the middle that is not the track's, as at the top, is the handle's.
    const QImage picture = bar->grab().toImage();
    const int x = picture.width() / 2;
    // With the bar at its maximum the handle lies at the bottom, so the topmost pixel belongs to
    // the track. Had the handle filled the bar, this would be the handle's colour, nothing would
    // differ and the test would fail.
    const QRgb track = picture.pixel(x, 0);
    int handle = 0;
    // Each comparison adds 1 or 0, so the sum is the handle's height in pixels along the middle.
    // In proportion to 5000 rows it would be tiny; at least 20 are asked for.
    for (int y = 0; y < picture.height(); ++y)
        handle += picture.pixel(x, y) != track;
    QVERIFY2(handle >= 20, qPrintable(QStringLiteral("handle %1 px of %2").arg(handle).arg(picture.height())));
}

// Where a row's message shows its first character, in the row layout's x.
qreal firstCharacterX(ChatView* view, const QTextBlock& row)
{
    view->chatLayout()->blockBoundingRect(row); // lays the row out
    const QString text = row.text();
    int at = int(text.lastIndexOf(ChatLog::ColumnSeparator)) + 1;
    // Steps over the padding space and the direction mark, neither of which a reader sees. An
    // ordinary row is thus measured at its first letter and the own away row at the "[" of its
    // tag.
    while (at < text.size() && (text.at(at).isSpace() || text.at(at) == ChatLog::IsolateStart))
        ++at;
    return row.layout()->lineAt(0).cursorToX(at);
}

// The own row marked away starts its message where every other row does.
void TestMainWindowChatRows::ownRowsWhileAwayAlignWithTheOthers()
{
    window->resize(900, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    server->sendLine(QStringLiteral(":bob!u@h JOIN #c"));
    QTRY_COMPARE_WITH_TIMEOUT(probe->currentTab(), QStringLiteral("#c"), 5000);
    server->sendLine(QStringLiteral(":alice!u@h PRIVMSG #c :hello"));
    QTRY_COMPARE(probe->rows(QStringLiteral("#c")).last(), QStringLiteral("alice|hello"));
    probe->type(QStringLiteral("/away lunch"));
    // The away state must be in force before the next line is typed, or that row would be written
    // without the tag this test is about.
    QTRY_VERIFY(probe->awayActive());
    probe->type(QStringLiteral("still here"));
    QTRY_VERIFY(probe->rows(QStringLiteral("#c")).last().endsWith(QLatin1String("still here")));
    server->sendLine(QStringLiteral(":alice!u@h PRIVMSG #c :see you"));
    QTRY_COMPARE(probe->rows(QStringLiteral("#c")).last(), QStringLiteral("alice|see you"));
    QTest::qWait(50);
    QVERIFY(saveForLooking(window.get(), QStringLiteral("away-rows")));

    auto* view = qobject_cast<ChatView*>(probe->tab(QStringLiteral("#c")).chatView);
    QStringList starts;
    // mid(1) leaves out the empty row 0. Each entry joins the message and its x as "hello at 210",
    // so a failure can print all rows side by side.
    for (const QTextBlock& row : probe->chat(QStringLiteral("#c")).blocks().mid(1))
        starts << QStringLiteral("%1 at %2").arg(row.text().section(ChatLog::ColumnSeparator, -1).trimmed())
                      .arg(firstCharacterX(view, row));
    // Takes what follows the last " at ", since a message might hold those letters itself.
    const QString first = starts.first().section(QStringLiteral(" at "), -1);
    // The " at " is part of the comparison so that an x of 10 doesn't match one of 210. Comparing
    // the numbers as printed also ignores differences too small to show.
    for (const QString& start : starts)
        QVERIFY2(start.endsWith(QStringLiteral(" at ") + first), qPrintable(starts.join(QStringLiteral("; "))));
}

// The two emoji functions below are still run: the test finds its functions through the slots
// declared in the class, wherever their bodies stand.
QTEST_MAIN(TestMainWindowChatRows)
#include "tst_mainwindow_chatrows.moc"

void TestMainWindowChatRows::emojiInColour_data()
{
    // The heart and the victory sign are old symbols that can also be drawn in plain text style;
    // U+FE0F after them asks for the emoji. The keycap is three code points, the digit 7, the
    // selector and U+20E3, that have to come out as one sign.
    QTest::addColumn<QString>("message");
    QTest::newRow("smiley") << QString::fromUcs4(U"hello \U0001F600");
    QTest::newRow("heart with selector") << QString::fromUcs4(U"\u2764\uFE0F there");
    QTest::newRow("victory with selector") << QString::fromUcs4(U"\u270C\uFE0F");
    QTest::newRow("keycap") << QString::fromUcs4(U"7\uFE0F\u20E3 days");
}

// The message column of a row from someone else: the nickname in its colour
// is left out, the rest is black and grey but for colour emoji.
void TestMainWindowChatRows::emojiInColour()
{
    QFETCH(QString, message);
    window->resize(900, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    server->sendLine(QStringLiteral(":alice!u@h PRIVMSG #c :") + message);
    QTRY_COMPARE(probe->chat(QStringLiteral("#c")).count(), 1);
    probe->makeCurrent(QStringLiteral("#c"));
    auto* view = qobject_cast<ChatView*>(probe->tab(QStringLiteral("#c")).chatView);
    QVERIFY(view);
    const QTextBlock row = probe->chat(QStringLiteral("#c")).blocks().at(1);
    // The text is checked first: the selectors must still be in the row, as without them the
    // colour check below could fail for a reason that has nothing to do with drawing.
    QCOMPARE(probe->chat(QStringLiteral("#c")).cells(1).last(), QLatin1Char(' ') + message);
    const ColumnGeometry columns = columnGeometry(view, row);
    QTest::qWait(50);

    QVERIFY(saveForLooking(window.get(), QStringLiteral("chat-rows-emoji-")
                                             + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));
    const QImage shown = view->viewport()->grab().toImage();
    // Two pixels past the start of the message, so that neither the coloured nickname nor the edge
    // of its column gets into the part that is searched for colour.
    const int left = int(columns.messageStart) + 2;
    QVERIFY(colouredPixels(shown.copy(left, 0, shown.width() - left, shown.height())) > 0);
}
