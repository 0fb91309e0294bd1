// The whole window swallowing a server burst: a loopback server registers a
// fresh window (through its connect dialog), joins it to a channel whose tab
// is current, streams one burst and then "PING :done", and times the window's
// "PONG :done". Each burst runs at a tenth and at its whole size, so the
// growth ratio shows whether the time grows in proportion (about 10) or faster.
//
//   scripts/test-env build/bench/bench_ui_ingest [scale]
//
// scale multiplies every burst (default 1): 100,000 channel messages (some
// with links, formatting codes and the user's nick), a 20,000-member names
// reply, a 100,000-channel list and 20,000 joins followed by as many parts.

#include "BenchChild.h"
#include "ConnectDialog.h"
#include "Gestures.h"
#include "HostileServer.h"
#include "MainWindowProbe.h"
#include "MemoryProbe.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The parent process goes through the bursts and starts a child with "--one", a burst index and an
// item count for each measurement. The child sets up server and window, streams the burst and
// reports three numbers, which the parent turns into a table row. Since only the index is passed,
// parent and child must build the burst list in the same order.
const QByteArray Nick = "me";
const QByteArray Channel = "#bench";
constexpr int SetupTimeoutMs = 20000;
constexpr int BurstTimeoutMs = 600000;

// Streams count items, each made into one or more lines by make(i), with a
// header before and a trailer after; ends with the "PING :done" probe.
HostileServer::ChunkSource burstSource(int count, std::function<QByteArray(int)> make,
                                       QByteArray header, QByteArray trailer)
{
    // The position lives behind shared pointers because the lambda captures by value: copies of
    // the returned source continue one stream, and the non-mutable lambda can still advance it.
    auto next = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    return [=]() {
        QByteArray chunk;
        if (*done)
            return chunk;
        // True on the first call only, as that call either makes at least one item or, with a
        // count of zero, finishes the stream.
        if (*next == 0)
            chunk += header;
        // The size is checked before each item, so a chunk can exceed 64 KiB by part of one item.
        while (*next < count && chunk.size() < 64 * 1024)
            chunk += make((*next)++);
        // Trailer and probe go out with the last items; each later call returns an empty chunk.
        if (*next == count) {
            chunk += trailer + "PING :done\r\n";
            *done = true;
        }
        return chunk;
    };
}

// Both functions take the item count of the run, which may be a tenth of items. lineCount includes
// header and trailer lines but not the final PING.
struct Burst
{
    const char* name;
    int items;                                 // at the whole size
    bool needsListTab;                         // the user asks for the channel list first
    std::function<qint64(int)> lineCount;      // lines for a given item count
    std::function<HostileServer::ChunkSource(int)> source;
};

// The order of the tests decides overlaps: 70 becomes a link line although 7 divides it, and 91 (7
// times 13) a formatted line, not one with the nick.
QByteArray message(int i)
{
    QByteArray text;
    if (i % 10 == 0)
        text = "look at https://example.org/page/" + QByteArray::number(i) + " and www.example.com/x";
    else if (i % 7 == 0)
        text = "\x02" "bold\x02 \x03" "04,01red\x03 and \x1Funderlined\x1F text";
    else if (i % 13 == 0)
        text = Nick + ": are you there? " + QByteArray::number(i);
    else
        text = "just an ordinary line of chat, number " + QByteArray::number(i);
    return ":u" + QByteArray::number(i % 500) + "!user@example.org PRIVMSG " + Channel + " :" + text
           + "\r\n";
}

constexpr int NamesPerLine = 40;

QByteArray namesLine(int lineIndex, int members)
{
    // Of every ten members one each gets +, @ and %, the other seven no prefix.
    static const char* const modes[] = {"", "", "", "+", "", "@", "", "%", "", ""};
    QByteArray out = ":irc.bench.test 353 " + Nick + " = " + Channel + " :";
    const int first = lineIndex * NamesPerLine;
    for (int i = first; i < qMin(first + NamesPerLine, members); ++i)
        out += (i == first ? "" : " ") + QByteArray(modes[i % 10]) + "Member" + QByteArray::number(i);
    return out + "\r\n";
}

QList<Burst> bursts(int scale)
{
    QList<Burst> out;
    out << Burst{"channel messages", 100000 * scale, false,
                 [](int n) { return qint64(n); },
                 [](int n) { return burstSource(n, message, {}, {}); }};
    // Rounds up to whole lines and adds one for the 366: 20,000 members make 500 + 1 lines, 2,000
    // make 50 + 1.
    out << Burst{"names reply", 20000 * scale, false,
                 [](int n) { return qint64((n + NamesPerLine - 1) / NamesPerLine + 1); },
                 [](int n) {
                     const int lines = (n + NamesPerLine - 1) / NamesPerLine;
                     // The source counts lines here, not members, so n is captured separately to
                     // let namesLine() stop at the last member.
                     return burstSource(lines, [n](int i) { return namesLine(i, n); }, {},
                                        ":irc.bench.test 366 " + Nick + " " + Channel
                                            + " :End of /NAMES list.\r\n");
                 }};
    out << Burst{"channel list", 100000 * scale, true,
                 [](int n) { return qint64(n) + 2; },
                 [](int n) {
                     return burstSource(
                         n,
                         [](int i) {
                             return ":irc.bench.test 322 " + Nick + " #chan" + QByteArray::number(i) + " "
                                    + QByteArray::number(i * 7919 % 5000) + " :Topic of channel "
                                    + QByteArray::number(i) + "\r\n";
                         },
                         ":irc.bench.test 321 " + Nick + " Channel :Users  Name\r\n",
                         ":irc.bench.test 323 " + Nick + " :End of /LIST\r\n");
                 }};
    out << Burst{"joins and parts", 20000 * scale, false,
                 [](int n) { return 2 * qint64(n); },
                 [](int n) {
                     // The first n indexes join and the next n part in the same order: with n =
                     // 20,000, index 20,000 is the PART of J0. The channel therefore reaches its
                     // full size before anyone leaves.
                     return burstSource(2 * n, [n](int i) {
                         const QByteArray who = "J" + QByteArray::number(i % n) + "!u@h ";
                         return i < n ? ":" + who + "JOIN " + Channel + "\r\n"
                                      : ":" + who + "PART " + Channel + " :bye\r\n";
                     }, {}, {});
                 }};
    return out;
}

// A fresh window, connected through its dialog, with the channel tab current.
bool setUp(HostileServer& server, MainWindow& window, bool needsListTab)
{
    MainWindowProbe probe(window);
    window.show();
    ConnectDialog* dialog = probe.openConnectDialog(SetupTimeoutMs);
    if (!dialog)
        return false;
    dialog->findChild<QLineEdit*>(QStringLiteral("serverEdit"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QLineEdit*>(QStringLiteral("portEdit"))->setText(QString::number(server.port()));
    dialog->findChild<QLineEdit*>(QStringLiteral("nickEdit"))->setText(QString::fromLatin1(Nick));
    dialog->findChild<QLineEdit*>(QStringLiteral("realNameEdit"))->setText(QStringLiteral("Bench"));
    dialog->findChild<QLineEdit*>(QStringLiteral("channelsEdit"))->setText(QString::fromLatin1(Channel));
    dialog->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
    // The window must have asked for the channel before the server confirms the join below.
    if (!server.registerClient(Nick, SetupTimeoutMs)
        || !server.waitForLine("JOIN " + Channel, SetupTimeoutMs))
        return false;
    server.sendLine(":" + Nick + "!u@h JOIN " + Channel);
    server.sendLine(":irc.bench.test 353 " + Nick + " = " + Channel + " :@" + Nick);
    server.sendLine(":irc.bench.test 366 " + Nick + " " + Channel + " :End of /NAMES list.");
    // The answered ping shows that the window has handled the lines sent before it, so the current
    // tab can be checked now.
    if (!server.pingAnswered(SetupTimeoutMs) || probe.currentTab() != QString::fromLatin1(Channel))
        return false;
    if (needsListTab) {
        QAction* list = menuAction(&window, QStringLiteral("Channel &List"));
        if (!list)
            return false;
        list->trigger();
        // Waits for the request to reach the server, so that the list is streamed as its reply.
        if (!server.waitForLine("LIST", SetupTimeoutMs))
            return false;
    }
    return true;
}

struct Result
{
    bool ok = false;
    double seconds = 0;
    qint64 peakKiB = 0;
    qint64 baseKiB = 0;
};

Result run(const Burst& burst, int items)
{
    Result result;
    HostileServer server;
    if (!server.listen())
        return result;
    // Declared after the server, so on an early return the window is destroyed first.
    auto window = std::make_unique<MainWindow>();
    if (!setUp(server, *window, burst.needsListTab)) {
        std::fprintf(stderr, "%s: set-up failed\n", burst.name);
        return result;
    }
    // Drops the lines received during set-up, so the wait below looks at what the burst brings.
    server.clearReceived();
    QCoreApplication::processEvents();
    // The baseline is read before the peak is reset, and both come after set-up, so the window's
    // own start is in the base figure.
    result.baseKiB = MemoryProbe::residentKiB();
    MemoryProbe::resetPeak();

    QElapsedTimer clock;
    clock.start();
    server.stream(burst.source(items));
    result.ok = server.waitForLine("PONG :done", BurstTimeoutMs);
    // Read right after the wait, which keeps the memory query and the teardown out of the time.
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.peakKiB = MemoryProbe::peakKiB();
    server.hangUp(*MainWindowProbe(*window).connection()); // so the window need not wait on its QUIT
    window.reset();
    return result;
}

// One burst at one size in this process, so that its memory figures are its own.
int runOne(int burstIndex, int items)
{
    // Scale 1 is enough, because the item count comes in as an argument and replaces the one in
    // the list.
    const QList<Burst> all = bursts(1);
    if (burstIndex < 0 || burstIndex >= all.size())
        return 2;
    const Result r = run(all.at(burstIndex), items);
    if (!r.ok)
        return 1;
    // The order of the values must match the indexes that runChild() reads.
    BenchChild::report({r.seconds, double(r.peakKiB), double(r.baseKiB)});
    return 0;
}

std::optional<Result> runChild(int burstIndex, int items)
{
    // The extra minute over the burst limit leaves room for set-up and exit.
    const std::optional<QList<double>> f = BenchChild::run(
        {QStringLiteral("--one"), QString::number(burstIndex), QString::number(items)}, BurstTimeoutMs + 60000);
    if (!f || f->size() != 3)
        return std::nullopt;
    Result r;
    r.ok = true;
    r.seconds = f->at(0);
    r.peakKiB = qint64(f->at(1));
    r.baseKiB = qint64(f->at(2));
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of a throwaway home, so the run touches nobody's own store.
    QTemporaryDir home;
    // Set before the first QSettings is made. A child runs main() too and so gets a temporary
    // directory of its own.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QApplication::setApplicationName(QStringLiteral("Velkoro"));
    QSettings().setValue(QStringLiteral("theme"), QStringLiteral("light"));

    const QStringList args = QCoreApplication::arguments();
    // The program name counts as an argument, hence four. This has to come before the scale is
    // read, or "--one" would be taken for it.
    if (args.size() == 4 && args.at(1) == QLatin1String("--one"))
        return runOne(args.at(2).toInt(), args.at(3).toInt());
    // Text that is not a number converts to 0 and is raised to 1, as are negative values.
    const int scale = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 1;

    std::printf("%-18s %10s %9s %9s %12s %12s %9s %9s %8s\n", "burst", "items", "lines", "seconds",
                "lines/s", "items/s", "base MiB", "peak MiB", "growth");
    int failures = 0;
    const QList<Burst> all = bursts(scale);
    for (int b = 0; b < all.size(); ++b) {
        const Burst& burst = all.at(b);
        double tenthSeconds = 0;
        // The tenth runs first, since the growth in the row of the whole size needs its time.
        for (const int items : {burst.items / 10, burst.items}) {
            const std::optional<Result> r = runChild(b, items);
            if (!r) {
                std::printf("%-18s %10d  no PONG :done in time\n", burst.name, items);
                // A failed run does not stop the others but makes the exit code 1. If it was the
                // tenth, tenthSeconds stays 0 and the growth column stays blank.
                ++failures;
                continue;
            }
            const qint64 lines = burst.lineCount(items);
            const bool whole = items == burst.items;
            if (!whole)
                tenthSeconds = r->seconds;
            char growth[16] = "";
            // For example, 0.5 s for the tenth and 5.5 s for the whole give x11.0.
            if (whole && tenthSeconds > 0)
                std::snprintf(growth, sizeof growth, "x%.1f", r->seconds / tenthSeconds);
            std::printf("%-18s %10d %9lld %9.3f %12.0f %12.0f %9.1f %9.1f %8s\n", burst.name, items,
                        static_cast<long long>(lines), r->seconds, double(lines) / r->seconds,
                        double(items) / r->seconds, double(r->baseKiB) / 1024.0,
                        double(r->peakKiB) / 1024.0, growth);
            // Shows each row at once even when the output goes to a pipe or file, as a single
            // burst may take minutes.
            std::fflush(stdout);
        }
    }
    std::printf("items: %s\n", "messages, members, channels, joins (each with its part)");
    return failures == 0 ? 0 : 1;
}
