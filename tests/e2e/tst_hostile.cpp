// A server that means harm: one scenario of hostile input at a time, first
// against the engine alone, then against the whole window. After each the
// client must still answer a PING, must have sent nothing it was not asked
// to (no line break inside a line, no answer to a PONG), must keep its memory
// bounded where nothing needs to be kept, and must show the server's text as
// text, never as markup.

#include "ChatLog.h"
#include "ChatRows.h"
#include "ChatView.h"
#include "FileOpenWatch.h"
#include "HostileServer.h"
#include "IRCConnection.h"
#include "MainWindow.h"
#include "MemoryProbe.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTextFragment>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature. Either way
// VELKORO_ASAN ends up defined, which picks the larger memory bound in
// verifyEndlessLineKeepsMemoryBounded.
#define VELKORO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor that lacks __has_feature could
// not parse the call, not even behind a defined() && in the same condition.
#define VELKORO_ASAN 1
#endif
#endif

namespace {

// The nick is used both to register the client and inside the payloads, so lines addressed to
// OwnNick reach the client as its own.
const QByteArray OwnNick = "me";
const QByteArray Channel = "#hostile";
constexpr int AnswerTimeoutMs = 30'000;
constexpr int StreamTimeoutMs = 120'000;

// --- Scenarios ---------------------------------------------------------------

struct Scenario
{
    // pingsIn counts the PINGs of this field alone. A streamed scenario must therefore contain
    // none, or the PONG count in verifyClientBehaved would not add up.
    QByteArray payload;                // sent at once
    HostileServer::ChunkSource stream; // or streamed, for the big ones
};

// Ends each entry with CR LF. A CR or LF inside an entry is left as it is, which loneCrAndLf
// relies on.
QByteArray lines(const QList<QByteArray>& list)
{
    QByteArray out;
    for (const QByteArray& line : list)
        out += line + "\r\n";
    return out;
}

// The same source streams count lines made by make(i), i = 0 .. count-1.
HostileServer::ChunkSource lineStream(int count, std::function<QByteArray(int)> make)
{
    // The counter is shared, since a std::function may be copied and each copy must go on where
    // the last one stopped. It also means that a source can be played once; a second run needs a
    // new one.
    auto next = std::make_shared<int>(0);
    return [count, make, next]() {
        QByteArray chunk;
        // The size is checked before a line is added, so a chunk may pass 64 KiB by part of one
        // line but never ends inside a line. After the last line the chunk stays empty, the same
        // end sign that endlessLine gives.
        while (*next < count && chunk.size() < 64 * 1024)
            chunk += make((*next)++) + "\r\n";
        return chunk;
    };
}

Scenario controlCharacters()
{
    QList<QByteArray> out;
    for (int c = 0; c < 0x20; ++c) {
        if (c == '\r' || c == '\n')
            continue;
        const QByteArray ch(1, char(c));
        out << ":ev" + ch + "il!u@h PRIVMSG " + Channel + " :a" + ch + "b"
            << ":ev" + ch + "il!u@h PRIVMSG " + OwnNick + " :private" + ch
            << ":srv 332 " + OwnNick + " " + Channel + " :topic" + ch + "end"
            << ":ev" + ch + "il!u@h TOPIC " + Channel + " :topic" + ch + "end"
            << ":x!u@h JOIN #ch" + ch + "an"
            << "PING :tok" + ch + "en";
    }
    out << ":ev\x7fil!u@h PRIVMSG " + Channel + " :del\x7f"
        << ":a!u@h PRIVMSG " + OwnNick + " :\x01VERSION\x01"
        << ":a!u@h PRIVMSG " + OwnNick + " :\x01PING 123\x01";
    return {lines(out), {}};
}

Scenario invalidUtf8()
{
    const QList<QByteArray> bad = {"\xff", "\xc0\x80", "\x80\x80", "\xe2\x82", "\xed\xa0\x80",
                                   "\xf4\x90\x80\x80", "\xf0\x9f\x98", "\xfe\xfe\xff\xff"};
    QList<QByteArray> out;
    for (const QByteArray& b : bad) {
        out << ":n" + b + "!u@h PRIVMSG " + Channel + " :text " + b + " end"
            << ":n" + b + "!u@h PRIVMSG " + OwnNick + " :" + b
            << ":srv 332 " + OwnNick + " " + Channel + " :" + b
            << ":n" + b + "!u@h TOPIC " + Channel + " :" + b
            << ":x" + b + "!u@h JOIN #c" + b
            << ":srv 353 " + OwnNick + " = " + Channel + " :" + b + " @" + b
            << "PING :" + b;
    }
    return {lines(out), {}};
}

Scenario loneCrAndLf()
{
    return {lines({
                "PING :a\rQUIT :injected",
                "PING :b\nQUIT :injected",
                "PING :c\r\rPRIVMSG #x :spam",
                ":ev\nQUIT!u@h PRIVMSG " + OwnNick + " :hi\nthere",
                ":ev\rQUIT!u@h PRIVMSG " + OwnNick + " :hi\rthere",
                ":" + OwnNick + "!u@h JOIN :#a\rPRIVMSG #x :spam",
                ":" + OwnNick + "!u@h JOIN #b\nQUIT",
                ":srv 332 " + OwnNick + " " + Channel + " :line\none\rtwo",
                ":a!u@h TOPIC " + Channel + " :line\none\rtwo",
                ":a!u@h PRIVMSG " + Channel + " :hi\n[00:00:00]\tadmin\tforged row",
                ":a!u@h PRIVMSG " + Channel + " :hi\r[00:00:00]\tadmin\tforged row",
                ":a!u@h PRIVMSG " + Channel + " :hi\xe2\x80\xa9[00:00:00]\tadmin\tforged row",
                ":a\nb!u@h JOIN " + Channel,
                "\r\r\n\n\r\n",
            }),
            {}};
}

Scenario prefixesWithoutBang()
{
    // Without "!" the whole prefix has to serve as the sender, also for the client's own JOIN. The
    // last entries shrink the line until no command, or no parameter, is left.
    return {lines({
                ":alice PRIVMSG " + Channel + " :no bang",
                ":alice PRIVMSG " + OwnNick + " :private, no bang",
                ":alice JOIN " + Channel,
                ":alice NICK :alicia",
                ":alicia PART " + Channel,
                ":alicia QUIT",
                ":" + OwnNick + " JOIN #own",
                ":srv",
                ":",
                ": ",
                ":  PRIVMSG",
                ":srv 001",
            }),
            {}};
}

Scenario numericsMissingParameters()
{
    const QList<QByteArray> numerics = {"001", "301", "311", "312", "313", "317", "318",
                                        "319", "321", "322", "323", "332", "353", "366",
                                        "433", "600", "601", "602", "604", "605", "606"};
    QList<QByteArray> out;
    for (const QByteArray& n : numerics) {
        QByteArray params;
        out << n << ":srv " + n << ":srv " + n + " :";
        for (int count = 0; count < 6; ++count) {
            params += " p" + QByteArray::number(count);
            out << ":srv " + n + params << ":srv " + n + params + " :";
        }
    }
    for (const char* command : {"PRIVMSG", "JOIN", "PART", "QUIT", "KICK", "NICK", "TOPIC"}) {
        out << ":x!u@h " + QByteArray(command) << ":x!u@h " + QByteArray(command) + " :"
            << QByteArray(command) << ":x!u@h " + QByteArray(command) + " " + Channel;
    }
    return {lines(out), {}};
}

Scenario tenThousandParameters()
{
    QByteArray many;
    for (int i = 0; i < 10'000; ++i)
        many += " p" + QByteArray::number(i);
    return {lines({
                ":srv 353 " + OwnNick + " = " + Channel + many + " :a b",
                ":a!u@h PRIVMSG " + Channel + many + " :x",
                ":srv 311 " + OwnNick + many + " :real",
                ":srv 322 " + OwnNick + many + " :topic",
                ":srv 604 " + OwnNick + many,
                ":a!u@h KICK" + many,
                ":a!u@h TOPIC" + many,
                "PING" + many,
            }),
            {}};
}

// A line of 1 MiB, and lines just at and just past the engine's limit.
Scenario oneMebibyteLines()
{
    // The head is subtracted from every length, so the sizes hold for the whole line without its
    // CR LF. The line that fits is sent again after the one that is a byte too long, so that
    // reading has to recover at the next line end.
    const QByteArray head = ":big!u@h PRIVMSG " + Channel + " :";
    const QByteArray mebibyte = head + QByteArray(1024 * 1024 - head.size(), 'm');
    const QByteArray fits = head + QByteArray(IRCConnection::MaxLineBytes - head.size(), 'a');
    const QByteArray over = head + QByteArray(IRCConnection::MaxLineBytes + 1 - head.size(), 'b');
    return {lines({mebibyte, fits, over, fits}), {}};
}

// Every line opens a tab: a channel someone joined, a private chat.
Scenario manyTabs()
{
    QList<QByteArray> out;
    for (int i = 0; i < 100; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The JOINs come from someone else, not from OwnNick, and every number gives a new channel
        // and a new private partner: 100 rounds make 200 names.
        out << ":x!u@h JOIN #room" + n << ":peer" + n + "!u@h PRIVMSG " + OwnNick + " :hello";
    }
    return {lines(out), {}};
}

// Names as long as a line may be: a private partner, a channel, a member.
Scenario hugeNames()
{
    const QByteArray nick(IRCConnection::MaxLineBytes / 2, 'n');
    const QByteArray channel = "#" + QByteArray(IRCConnection::MaxLineBytes / 2, 'c');
    return {lines({
                ":" + nick + "!u@h PRIVMSG " + OwnNick + " :hi",
                ":" + OwnNick + "!u@h JOIN " + channel,
                ":" + nick + "!u@h JOIN " + Channel,
                ":srv 332 " + OwnNick + " " + Channel + " :" + nick,
                ":" + nick + "!u@h TOPIC " + Channel + " :" + nick,
            }),
            {}};
}

Scenario endlessLine()
{
    constexpr int Chunks = 2048; // 128 MiB without CR LF
    // The counter tells three phases apart: 0 to 2047 give 64 KiB of x each, 2048 gives the
    // closing CR LF and moves it to 2049, and from then on the source is empty. Without that line
    // end the PING sent afterwards would be part of the same line.
    auto sent = std::make_shared<int>(0);
    return {{}, [sent]() -> QByteArray {
                if (*sent > Chunks)
                    return {};
                return (*sent)++ < Chunks ? QByteArray(64 * 1024, 'x') : QByteArray("\r\n");
            }};
}

// Nicks that a tool tip would take for markup: long enough to be cut short
// in the nickname column, so that their whole text is the column's tip.
const QByteArray HeadingNick = "<h1>BIG</h1><u>x</u>";
QByteArray imageNick(const QByteArray& path)
{
    return "<img\tsrc=" + path + "><h1>HEADLINE</h1>";
}

Scenario markupInEverything()
{
    const QByteArray evil = "<b>bold</b><img src=x><a href=\"javascript:alert(1)\">js</a>";
    return {lines({
                ":<i>n</i>!u@h PRIVMSG " + Channel + " :" + evil + " javascript:alert(1)",
                ":<i>n</i>!u@h PRIVMSG " + OwnNick + " :" + evil,
                ":" + HeadingNick + "!u@h PRIVMSG " + Channel + " :x",
                ":" + imageNick("/nonexistent/velkoro.png") + "!u@h PRIVMSG " + OwnNick + " :x",
                ":srv 332 " + OwnNick + " " + Channel + " :" + evil,
                ":<i>n</i>!u@h TOPIC " + Channel + " :" + evil,
                ":<i>n</i>!u@h TOPIC #elsewhere :" + evil,
                ":" + OwnNick + "!u@h JOIN #<b>x</b>",
                ":srv 353 " + OwnNick + " = " + Channel + " :@<b>op</b> " + evil,
                ":<b>srv</b> 321 " + OwnNick + " Channel :Users Name",
                ":srv 322 " + OwnNick + " #<u>c</u> 1 :" + evil,
                ":srv 323 " + OwnNick + " :End",
                // The server renames the user: the status bar names the nick.
                ":" + OwnNick + "!u@h NICK :<b>me</b>",
            }),
            {}};
}

Scenario fiftyThousandMembers()
{
    return {{}, lineStream(101, [](int i) -> QByteArray {
                if (i == 100)
                    return ":srv 366 " + OwnNick + " " + Channel + " :End of NAMES list";
                QByteArray names;
                for (int n = 0; n < 500; ++n)
                    names += (n % 7 == 0 ? "@" : "") + QByteArray("user") + QByteArray::number(i * 500 + n) + ' ';
                return ":srv 353 " + OwnNick + " = " + Channel + " :" + names;
            })};
}

Scenario burst(int count)
{
    return {{}, lineStream(count, [](int i) {
                return ":u" + QByteArray::number(i % 97) + "!u@h PRIVMSG " + Channel
                     + " :line " + QByteArray::number(i) + " see https://example.org/" + QByteArray::number(i);
            })};
}

struct NamedScenario
{
    const char* name;
    // A function rather than a finished scenario, so that a large payload exists only while its
    // row runs and each row gets a stream whose counter starts at zero. A lambda in the table must
    // not capture anything, or it would not convert to this pointer.
    Scenario (*make)();
};

// The rows hand over an index into this table, and the engine and window tests both run all of it.
// A new entry needs nothing else.
const NamedScenario scenarios[] = {
    {"control characters", controlCharacters},
    {"invalid UTF-8", invalidUtf8},
    {"lone CR and LF inside lines", loneCrAndLf},
    {"prefixes without !", prefixesWithoutBang},
    {"numerics and commands with missing parameters", numericsMissingParameters},
    {"10,000 parameters", tenThousandParameters},
    {"1 MiB lines", oneMebibyteLines},
    {"names half as long as the longest line", hugeNames},
    {"200 tabs opened by the server", manyTabs},
    {"endless line without CR LF", endlessLine},
    {"markup and javascript: everywhere", markupInEverything},
    {"names reply with 50,000 members", fiftyThousandMembers},
    {"200,000-line burst", [] { return burst(200'000); }},
};

// Lines the server sent that a client must answer with one PONG each.
int pingsIn(const QByteArray& payload)
{
    int count = 0;
    for (const QByteArray& line : payload.split('\n')) {
        // One CR is dropped before measuring, so the limit applies to the line without its end, as
        // in oneMebibyteLines. A longer line is discarded by the engine and gets no PONG.
        const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
        if (bare.size() <= IRCConnection::MaxLineBytes
            && QString::fromUtf8(bare).trimmed().startsWith(u"PING"))
            ++count;
    }
    return count;
}

// A lone CR or LF is a line end to many servers: it must never leave the client.
QByteArray firstBrokenLine(const QList<QByteArray>& sent)
{
    for (const QByteArray& line : sent) {
        if (line.contains('\r') || line.contains('\n'))
            return line;
    }
    return {};
}

// Everything the client may send unasked: registration, nick fallback,
// answers to PING, the member list of a joined channel, the watch of a
// private partner, and QUIT when it goes.
QByteArray firstUnaskedLine(const QList<QByteArray>& sent)
{
    // The whole first word must match. LIST is missing on purpose of the check: it is sent when
    // the user asks, so a test that triggers it cannot use verifyClientBehaved.
    static const QList<QByteArray> allowed = {"NICK", "USER", "PONG", "NAMES", "WATCH", "QUIT"};
    for (const QByteArray& line : sent) {
        if (!allowed.contains(line.split(' ').value(0)))
            return line;
    }
    return {};
}

int pongsIn(const QList<QByteArray>& sent)
{
    return int(std::count_if(sent.cbegin(), sent.cend(),
                             [](const QByteArray& line) { return line.startsWith("PONG"); }));
}

// --- What the window shows -----------------------------------------------------

bool isWebOrMailTarget(const QString& href)
{
    return href.startsWith(u"http://") || href.startsWith(u"https://")
        || href.startsWith(u"mailto:");
}

// The first formatting in a document that the server's text could have made:
// an image, or an anchor to anything but a web or mail address.
QString foreignMarkup(const QTextDocument* doc)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Formatting is stored by fragment, so one link in the middle of a line shows up here
            // as a fragment of its own.
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                return QStringLiteral("image ") + format.toImageFormat().name();
            // An anchor with an empty target is reported too, since it matches none of the
            // accepted schemes.
            if (format.isAnchor() && !isWebOrMailTarget(format.anchorHref()))
                return QStringLiteral("anchor ") + format.anchorHref();
        }
    }
    return {};
}

// A row is one block of its chat view; a block more means the server's text
// started a row of its own, which can pass for a line from anyone.
QString forgedRow(QWidget* window)
{
    const auto views = window->findChildren<QTextBrowser*>();
    for (QTextBrowser* view : views) {
        const auto* log = view->findChild<ChatLog*>(QString(), Qt::FindDirectChildrenOnly);
        // An empty QTextDocument already has one block, hence the 1: three rows make four blocks,
        // and a fifth means that one message was split. Views without a ChatLog as direct child
        // are passed over.
        if (log && view->document()->blockCount() != log->rowCount() + 1)
            return view->toPlainText().right(300);
    }
    return {};
}

// Markup that came with the server's text anywhere in the window.
QString foreignMarkupIn(QWidget* window)
{
    const auto views = window->findChildren<QTextBrowser*>();
    for (QTextBrowser* view : views) {
        const QString found = foreignMarkup(view->document());
        if (!found.isEmpty())
            return QStringLiteral("chat view: ") + found;
    }
    const auto labels = window->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // mightBeRichText is the test QLabel itself applies to text of automatic format, so a
        // label that fails it shows its tags literally and needs no parsing.
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
            continue;
        // QLabel does not hand out its own document, so the text is parsed again here and searched
        // like a chat view.
        QTextDocument doc;
        doc.setHtml(label->text());
        const QString found = foreignMarkup(&doc);
        if (!found.isEmpty())
            return QStringLiteral("label ") + label->objectName() + QStringLiteral(": ") + found;
    }
    return {};
}

// What a tool tip's text looks like on screen, set apart from the literal
// text it should show: a heading, an image, an underline.
QString renderedDifferently(const QString& tip, const QString& literal)
{
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    if (const QString markup = foreignMarkup(&shown); !markup.isEmpty())
        return markup;
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            return QStringLiteral("heading: ") + block.text();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontUnderline())
                return QStringLiteral("underlined: ") + it.fragment().text();
        }
    }
    // Rich text keeps a space as a no-break space.
    QString text = shown.toPlainText();
    text.replace(QChar::Nbsp, u' ');
    return text == literal ? QString() : QStringLiteral("text: ") + text;
}

void closeDialogs(QWidget* window)
{
    const auto dialogs = window->findChildren<QDialog*>();
    for (QDialog* dialog : dialogs)
        dialog->close();
}

} // namespace

class tst_Hostile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every data row, so no row sees the server or
    // client of the row before.
    void init();
    void cleanup();

    void engineHoldsUp_data();
    void engineHoldsUp();
    void engineMemoryStaysBoundedOnEndlessLine();
    void engineCloseInTheMiddleOfALine();

    void windowHoldsUp_data();
    void windowHoldsUp();
    void windowShowsServerMarkupAsText();
    void nickToolTipsShowTheNickAsText_data();
    void nickToolTipsShowTheNickAsText();
    void windowMemoryStaysBoundedOnEndlessLine();
    void windowCloseInTheMiddleOfALine();

private:
    void scenarioRows();
    void playScenario(const Scenario& scenario);
    void verifyClientBehaved(int expectedPongs);
    void verifyEndlessLineKeepsMemoryBounded();
    IRCConnection* startWindow();

    std::unique_ptr<HostileServer> server;
    // A test uses either this engine or the window, which brings its own IRCConnection; the other
    // pointer stays null and cleanup skips it.
    std::unique_ptr<IRCConnection> engine;
    std::unique_ptr<MainWindow> window;
};

void tst_Hostile::init()
{
    server = std::make_unique<HostileServer>();
    QVERIFY(server->listen());
}

void tst_Hostile::cleanup()
{
    // Hung up first, so neither waits for an answer to its QUIT.
    if (window)
        if (auto* conn = window->findChild<IRCConnection*>())
            server->hangUp(*conn);
    if (engine)
        server->hangUp(*engine);
    // The clients go before the server, so neither outlives the peer it was connected to.
    window.reset();
    engine.reset();
    server.reset();
}

void tst_Hostile::scenarioRows()
{
    // An index needs no metatype, and scenarios are then built when their row runs instead of all
    // at once.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(scenarios)); ++i)
        QTest::newRow(scenarios[i].name) << i;
}

// A failed check in here only leaves this function. Callers with more to do afterwards have to ask
// QTest::currentTestFailed.
void tst_Hostile::playScenario(const Scenario& scenario)
{
    if (scenario.stream)
        server->stream(scenario.stream);
    else
        server->send(scenario.payload);
    QVERIFY2(server->waitForStreamDone(StreamTimeoutMs), "the client stopped reading");
}

void tst_Hostile::verifyClientBehaved(int expectedPongs)
{
    // The closing PING comes last on the same connection, so its answer shows that the client has
    // worked through everything before it. Only then are the sent lines complete enough to judge.
    QVERIFY2(server->pingAnswered(AnswerTimeoutMs), "no answer to the PING after the scenario");
    const QList<QByteArray> sent = server->receivedLines();
    QCOMPARE(firstBrokenLine(sent), QByteArray());
    QCOMPARE(firstUnaskedLine(sent), QByteArray());
    // The one extra PONG answers the closing PING: 30 PINGs in the control character scenario must
    // give 31.
    QCOMPARE(pongsIn(sent), expectedPongs + 1);
}

void tst_Hostile::engineHoldsUp_data()
{
    scenarioRows();
}

void tst_Hostile::engineHoldsUp()
{
    QFETCH(int, index);
    const Scenario scenario = scenarios[index].make();

    engine = std::make_unique<IRCConnection>();
    QSignalSpy registered(engine.get(), &IRCConnection::registered);
    engine->connectToServer(QStringLiteral("127.0.0.1"), server->port(), QString::fromUtf8(OwnNick),
                            QStringLiteral("Me"), false);
    QVERIFY(server->registerClient(OwnNick));
    // QSignalSpy::wait sees only signals emitted while it runs, so the client must not have
    // handled the welcome before this line.
    QVERIFY(registered.wait(5000));

    playScenario(scenario);
    verifyClientBehaved(pingsIn(scenario.payload));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(engine->isConnected());
}

// 128 MiB without CR LF: the client keeps at most one line's worth of it.
void tst_Hostile::verifyEndlessLineKeepsMemoryBounded()
{
#ifdef VELKORO_ASAN
    constexpr qint64 BoundKiB = 96 * 1024; // the sanitizer's own bookkeeping
#else
    constexpr qint64 BoundKiB = 32 * 1024;
#endif
    QVERIFY2(MemoryProbe::resetPeak(), "the kernel does not let this process reset its peak memory figure");
    const qint64 before = MemoryProbe::residentKiB();
    playScenario(endlessLine());
    QVERIFY(server->pingAnswered(AnswerTimeoutMs));
    const qint64 growth = MemoryProbe::peakKiB() - before;
    QVERIFY2(growth < BoundKiB,
             qPrintable(QStringLiteral("128 MiB without CR LF grew the peak by %1 KiB").arg(growth)));
}

void tst_Hostile::engineMemoryStaysBoundedOnEndlessLine()
{
    engine = std::make_unique<IRCConnection>();
    QSignalSpy raw(engine.get(), &IRCConnection::rawMessageReceived);
    engine->connectToServer(QStringLiteral("127.0.0.1"), server->port(), QString::fromUtf8(OwnNick),
                            QStringLiteral("Me"), false);
    QVERIFY(server->registerClient(OwnNick));
    // The welcome is raw message number one. The closing PING makes two, so a third would mean
    // that the endless line had been passed on.
    QTRY_COMPARE_WITH_TIMEOUT(raw.count(), 1, 5000);

    verifyEndlessLineKeepsMemoryBounded();
    if (QTest::currentTestFailed())
        return;
    // The endless line itself was thrown away, not handed on.
    QCOMPARE(raw.count(), 2);
}

void tst_Hostile::engineCloseInTheMiddleOfALine()
{
    engine = std::make_unique<IRCConnection>();
    QSignalSpy raw(engine.get(), &IRCConnection::rawMessageReceived);
    QSignalSpy privmsg(engine.get(), &IRCConnection::privmsgReceived);
    QSignalSpy disconnected(engine.get(), &IRCConnection::disconnected);
    QSignalSpy registered(engine.get(), &IRCConnection::registered);
    engine->connectToServer(QStringLiteral("127.0.0.1"), server->port(), QString::fromUtf8(OwnNick),
                            QStringLiteral("Me"), false);
    QVERIFY(server->registerClient(OwnNick));
    QVERIFY(registered.wait(5000));

    // One send holds a complete line and the start of another, so the client must deliver the
    // first and keep the rest waiting for a CR LF that never comes.
    server->send(":a!u@h PRIVMSG " + Channel + " :whole\r\n:a!u@h PRIVMSG " + Channel + " :hal");
    server->closeClient();
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(privmsg.count(), 1);

    // The half line of the closed connection must not become part of the
    // first line of the next one: that line is the welcome that registers.
    HostileServer next;
    QVERIFY(next.listen());
    engine->connectToServer(QStringLiteral("127.0.0.1"), next.port(), QString::fromUtf8(OwnNick),
                            QStringLiteral("Me"), false);
    QVERIFY(next.registerClient(OwnNick));
    // If the old half line were still buffered, the welcome would be glued to its text: no
    // registration, and a second PRIVMSG in the count below.
    QVERIFY2(registered.wait(5000), "the welcome of the new server was lost");
    QCOMPARE(privmsg.count(), 1);
    QVERIFY(next.pingAnswered(AnswerTimeoutMs));
    // cleanup hangs up on the fixture's server only, and this one is destroyed at the end of the
    // function, so the connection has to end here.
    QVERIFY(next.hangUp(*engine));
}

// --- The window ------------------------------------------------------------------

IRCConnection* tst_Hostile::startWindow()
{
    // Failures are reported as nullptr because QVERIFY needs a function that returns void. The
    // returned connection belongs to the window.
    window = std::make_unique<MainWindow>();
    window->show();
    // The connect dialog opens by itself on the first loop turn; this test
    // connects the window's engine directly instead.
    QTest::qWait(0);
    closeDialogs(window.get());
    auto* conn = window->findChild<IRCConnection*>();
    if (!conn)
        return nullptr;
    conn->connectToServer(QStringLiteral("127.0.0.1"), server->port(), QString::fromUtf8(OwnNick),
                          QStringLiteral("Me"), false);
    if (!server->registerClient(OwnNick))
        return nullptr;
    server->sendLine(":" + OwnNick + "!u@h JOIN " + Channel);
    // The request for the member list shows that the client has handled its own JOIN, so the
    // channel exists before a scenario writes to it.
    if (!server->waitForLine("NAMES " + Channel, 5000))
        return nullptr;
    return conn;
}

void tst_Hostile::windowHoldsUp_data()
{
    scenarioRows();
}

void tst_Hostile::windowHoldsUp()
{
    QFETCH(int, index);
    const Scenario scenario = scenarios[index].make();
    IRCConnection* conn = startWindow();
    QVERIFY(conn);

    playScenario(scenario);
    verifyClientBehaved(pingsIn(scenario.payload));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(conn->isConnected());
    // Both searches return an empty string when nothing is found; otherwise QCOMPARE prints the
    // offending text.
    QCOMPARE(forgedRow(window.get()), QString());
    QCOMPARE(foreignMarkupIn(window.get()), QString());
}

void tst_Hostile::windowShowsServerMarkupAsText()
{
    QVERIFY(startWindow());
    // The user asks for the channel list, so that its tab shows the reply.
    const auto actions = window->findChildren<QAction*>();
    const auto list = std::find_if(actions.cbegin(), actions.cend(), [](QAction* action) {
        return action->text() == u"Channel &List";
    });
    QVERIFY(list != actions.cend());
    (*list)->trigger();
    QVERIFY(server->waitForLine("LIST", 5000));
    server->send(markupInEverything().payload);
    QVERIFY(server->pingAnswered(AnswerTimeoutMs));

    QCOMPARE(foreignMarkupIn(window.get()), QString());

    // The text is there as the server sent it.
    bool shownAsText = false;
    const auto views = window->findChildren<QTextBrowser*>();
    for (QTextBrowser* view : views)
        shownAsText = shownAsText || view->toPlainText().contains(u"<img src=x>");
    QVERIFY2(shownAsText, "the message with markup is not shown as text");

    // Only the topic label speaks rich text; every other label shows text,
    // the status bar's with the nick the server gave the user among them.
    const auto labels = window->findChildren<QLabel*>();
    bool ownNickShown = false;
    for (QLabel* label : labels) {
        ownNickShown = ownNickShown || label->text().contains(u"as <b>me</b>");
        const bool rendersMarkup = label->textFormat() != Qt::PlainText
            && Qt::mightBeRichText(label->text());
        const bool serverMarkup = label->text().contains(u"<b>srv</b>") || label->text().contains(u"<b>me</b>");
        QVERIFY2(!rendersMarkup || !serverMarkup,
                 qPrintable(QStringLiteral("label %1 renders the server's markup: %2")
                                .arg(label->objectName(), label->text())));
    }
    QVERIFY(ownNickShown);

    // A topic change for a channel the user is not in opens no tab.
    auto* tabWidget = window->findChild<QTabWidget*>();
    QVERIFY(tabWidget);
    for (int i = 0; i < tabWidget->count(); ++i)
        QVERIFY(tabWidget->tabText(i) != u"#elsewhere");

    // With VELKORO_SCREENSHOT_DIR set, the channel as a person sees it.
    if (const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        auto* tabs = window->findChild<QTabWidget*>();
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            if (tabs->tabText(i) == QString::fromUtf8(Channel))
                tabs->setCurrentIndex(i);
        }
        server->send(loneCrAndLf().payload);
        QVERIFY(server->pingAnswered(AnswerTimeoutMs));
        QVERIFY(window->grab().save(dir + QStringLiteral("/hostile.png")));
    }

    // Tab tooltips are shown by a label that takes anything tag-like as rich text.
    auto* tabs = window->findChild<QTabWidget*>();
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        const QString tip = tabs->tabToolTip(i);
        QVERIFY2(!(Qt::mightBeRichText(tip) && tip.contains(u"<b>")),
                 qPrintable(QStringLiteral("tab tooltip renders markup: ") + tip));
    }
}

void tst_Hostile::nickToolTipsShowTheNickAsText_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("a heading in a channel") << false << Channel;
    QTest::newRow("a heading in a private chat") << false << OwnNick;
    QTest::newRow("an image file in a private chat") << true << OwnNick;
    QTest::newRow("an image file in a channel") << true << Channel;
}

// The pointer over a nick cut short shows the whole nick as a tool tip; one
// that reads as markup shows as that text, and no file it names is read.
void tst_Hostile::nickToolTipsShowTheNickAsText()
{
    QFETCH(bool, image);
    QFETCH(QByteArray, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QImage pixels(200, 200, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    QVERIFY(pixels.save(picture));
    FileOpenWatch watch(picture);
    QVERIFY(watch.isWatching());

    const QByteArray nick = image ? imageNick(QFile::encodeName(picture)) : HeadingNick;
    QVERIFY(startWindow());
    window->resize(900, 600);
    server->sendLine(":" + nick + "!u@h PRIVMSG " + target + " :x");
    QVERIFY(server->pingAnswered(AnswerTimeoutMs));

    // The row's tab, made current as the user would look at it.
    const QString tab = QString::fromUtf8(target == OwnNick ? nick : Channel);
    auto* tabs = window->findChild<QTabWidget*>();
    QVERIFY(tabs);
    ChatView* view = nullptr;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == tab) {
            tabs->setCurrentIndex(i);
            view = tabs->widget(i)->findChild<ChatView*>();
        }
    }
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    const int row = view->document()->blockCount() - 1;
    QVERIFY(view->document()->findBlockByNumber(row).text().contains(QChar(0x2026))); // cut short

    const QString tip = toolTipAt(view, pointOverColumn(view, row, 1));
    QVERIFY2(!tip.isEmpty(), "no tool tip over the nick");
    QString literal = QString::fromUtf8(nick);
    literal.replace(u'\t', u' '); // a row holds no tab of the server's
    QCoreApplication::processEvents(); // the tip's first paint
    QVERIFY2(!watch.opened(), "the tool tip read the file the nick names");
    QCOMPARE(renderedDifferently(tip, literal), QString());
    QToolTip::hideText();
}

void tst_Hostile::windowMemoryStaysBoundedOnEndlessLine()
{
    QVERIFY(startWindow());
    verifyEndlessLineKeepsMemoryBounded();
}

void tst_Hostile::windowCloseInTheMiddleOfALine()
{
    IRCConnection* conn = startWindow();
    QVERIFY(conn);
    QSignalSpy disconnected(conn, &IRCConnection::disconnected);
    // Unlike the engine test, this sends no complete line first, so the connection ends with
    // nothing but a fragment received.
    server->send(":a!u@h PRIVMSG " + Channel + " :hal");
    server->closeClient();
    QVERIFY(disconnected.wait(5000));
    QVERIFY(!conn->isConnected());
    // The window keeps working: the next server registers it normally.
    HostileServer next;
    QVERIFY(next.listen());
    // Created after the first registration, so the signal awaited below can only come from the
    // second server.
    QSignalSpy registered(conn, &IRCConnection::registered);
    conn->connectToServer(QStringLiteral("127.0.0.1"), next.port(), QString::fromUtf8(OwnNick),
                          QStringLiteral("Me"), false);
    QVERIFY(next.registerClient(OwnNick));
    QVERIFY2(registered.wait(5000), "the welcome of the new server was lost");
    QVERIFY(next.pingAnswered(AnswerTimeoutMs));
    QVERIFY(next.hangUp(*conn));
}

// The test class is declared in this .cpp file, so the moc output has to be included below it;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(tst_Hostile)
#include "tst_hostile.moc"
