// Tabs opened by the server, timed the way a user would feel them: a window
// connected through its dialog sits in a channel whose tab is current; a
// loopback server sends one burst at once, then "PING :done", and the clock
// stops when the window's "PONG :done" arrives. A second PING sent right
// after that PONG shows when the window has also done the work it left for
// later in the event loop (layout, painting): "settled". Each figure is the
// median of several runs, each run in a process of its own.
//
//   scripts/test-env build/bench/bench_ui_tabs [runs]
//
// Bursts:
//  - names: the own JOIN of a new channel (its tab opens in the background)
//    and a names reply of 5,000 members in lines of about 400 bytes;
//  - opening: 20 forced JOINs of new channels, each a new background tab,
//    with 3 and with 300 tabs open before; the time per new tab;
//  - flood: 500 private messages from 500 nicks and 300 forced JOINs,
//    interleaved, 800 new background tabs; and the resident memory per tab.
//
// Goals: names under 5 ms; a tab opened with 300 tabs open costs at most
// 1.25 times one opened with 3; the flood answered within 1 s.

#include "BenchChild.h"
#include "BenchHome.h"
#include "BenchReport.h"
#include "HostileServer.h"
#include "MainWindowProbe.h"
#include "MemoryProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QByteArray Nick = "me";
const QByteArray Channel = "#bench";
constexpr int SetupTimeoutMs = 60000;
constexpr int BurstTimeoutMs = 120000;
constexpr int DefaultRuns = 5;
constexpr int PaintMs = 200;

constexpr int NamesMembers = 5000;
constexpr int OpenedPerBurst = 20;
constexpr int FewTabs = 3;
constexpr int ManyTabs = 300;
constexpr int FloodPrivate = 500;
constexpr int FloodJoins = 300;

constexpr double NamesGoalSeconds = 0.005;
constexpr double OpeningRatioGoal = 1.25;
constexpr double FloodGoalSeconds = 1.0;

QByteArray ownJoin(const QByteArray& channel)
{
    return ":" + Nick + "!~" + Nick + "@client.example.net JOIN " + channel + "\r\n";
}

QByteArray endOfNames(const QByteArray& channel)
{
    return ":irc.bench.test 366 " + Nick + " " + channel + " :End of /NAMES list.\r\n";
}

// Ranks spread as on a big channel: mostly plain users, some voiced, a few
// operators; nicks in no particular order and of mixed case.
QByteArray namesReply(const QByteArray& channel, int members)
{
    static const char* const modes[] = {"", "", "", "+", "", "@", "", "", "%", "", "", "~"};
    const QByteArray head = ":irc.bench.test 353 " + Nick + " = " + channel + " :";
    QByteArray out;
    QByteArray line = head;
    for (int i = 0; i < members; ++i) {
        const unsigned h = unsigned(i) * 2654435761u;
        const QByteArray nick = QByteArray(modes[h % 12]) + ((h >> 7) % 2 ? "User" : "user")
            + QByteArray::number(h % 1000003);
        if (line.size() + nick.size() > 400) {
            out += line + "\r\n";
            line = head;
        }
        line += (line.size() == head.size() ? "" : " ") + nick;
    }
    return out + line + "\r\n" + endOfNames(channel);
}

QByteArray forcedJoins(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += ownJoin("#channel-number-" + QByteArray::number(i));
    return out;
}

// About the 67,500 bytes of the reported flood: five private messages to
// every three joins.
QByteArray flood()
{
    QByteArray out;
    int sent = 0;
    int joined = 0;
    while (sent < FloodPrivate || joined < FloodJoins) {
        for (int k = 0; k < 5 && sent < FloodPrivate; ++k, ++sent)
            out += ":sender" + QByteArray::number(sent) + "!~someone@host-" + QByteArray::number(sent)
                + ".dialup.example.net PRIVMSG " + Nick + " :hello there, are you still around? msg "
                + QByteArray::number(sent) + "\r\n";
        for (int k = 0; k < 3 && joined < FloodJoins; ++k, ++joined)
            out += ":" + Nick + "!~" + Nick + "@client.example.net JOIN #forced-channel-"
                + QByteArray::number(joined) + "\r\n";
    }
    return out;
}

// A window connected through its dialog to a loopback server, with the
// channel's tab current and the event loop idle; hung up on when done, so
// that the window need not wait on its QUIT.
class ConnectedWindow
{
public:
    bool start()
    {
        if (!server.listen())
            return false;
        window = std::make_unique<MainWindow>();
        MainWindowProbe probe(*window);
        window->show();
        if (!probe.connectVia(QStringLiteral("127.0.0.1"), server.port(), QString::fromLatin1(Nick),
                              QString::fromLatin1(Channel))
            || !server.registerClient(Nick, SetupTimeoutMs)
            || !server.waitForLine("JOIN " + Channel, SetupTimeoutMs))
            return false;
        server.send(ownJoin(Channel) + ":irc.bench.test 353 " + Nick + " = " + Channel + " :@" + Nick
                    + "\r\n" + endOfNames(Channel));
        return server.pingAnswered(SetupTimeoutMs) && probe.currentTab() == QString::fromLatin1(Channel);
    }

    ~ConnectedWindow()
    {
        if (window)
            server.hangUp(*MainWindowProbe(*window).connection());
    }

    MainWindowProbe probe() const { return MainWindowProbe(*window); }

    HostileServer server;
    std::unique_ptr<MainWindow> window;
};

struct Timing
{
    double toPong = 0;  // seconds from sending the burst to its PONG
    double settled = 0; // seconds until a PING sent after that PONG is answered
};

std::optional<Timing> timeBurst(HostileServer& server, const QByteArray& burst)
{
    server.clearReceived();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    server.send(burst + "PING :done\r\n");
    if (!server.waitForLine("PONG :done", BurstTimeoutMs))
        return std::nullopt;
    Timing t;
    t.toPong = double(clock.nsecsElapsed()) / 1e9;
    if (!server.pingAnswered(BurstTimeoutMs))
        return std::nullopt;
    t.settled = double(clock.nsecsElapsed()) / 1e9;
    return t;
}

// One measurement in this process: the figures, or nothing when a step failed.
std::optional<QList<double>> measureNames()
{
    ConnectedWindow w;
    if (!w.start())
        return std::nullopt;
    const QByteArray channel = "#names";
    const std::optional<Timing> t = timeBurst(w.server, ownJoin(channel) + namesReply(channel, NamesMembers));
    const bool complete = w.probe().members(QString::fromLatin1(channel)).size() == NamesMembers
        && w.probe().currentTab() == QString::fromLatin1(Channel);
    if (!t || !complete)
        return std::nullopt;
    return QList<double>{t->toPong, t->settled};
}

std::optional<QList<double>> measureOpening(int openBefore)
{
    ConnectedWindow w;
    if (!w.start())
        return std::nullopt;
    // "Server" and the channel are open already.
    const int more = openBefore - w.probe().tabWidget()->count();
    if (more > 0 && !timeBurst(w.server, forcedJoins(0, more)))
        return std::nullopt;
    QTest::qWait(PaintMs);
    const std::optional<Timing> t = timeBurst(w.server, forcedJoins(more, OpenedPerBurst));
    if (!t || w.probe().tabWidget()->count() != openBefore + OpenedPerBurst)
        return std::nullopt;
    return QList<double>{t->toPong / OpenedPerBurst, t->settled / OpenedPerBurst};
}

std::optional<QList<double>> measureFlood()
{
    ConnectedWindow w;
    if (!w.start())
        return std::nullopt;
    const int before = w.probe().tabWidget()->count();
    const QByteArray burst = flood();
    QTest::qWait(PaintMs);
    const qint64 baseKiB = MemoryProbe::residentKiB();
    const std::optional<Timing> t = timeBurst(w.server, burst);
    QTest::qWait(PaintMs); // the figure of the window as the user sees it
    const double perTabKiB = double(MemoryProbe::residentKiB() - baseKiB) / (FloodPrivate + FloodJoins);
    if (!t || w.probe().tabWidget()->count() != before + FloodPrivate + FloodJoins)
        return std::nullopt;
    return QList<double>{t->toPong, t->settled, perTabKiB, double(burst.size())};
}

int runOne(const QStringList& args)
{
    std::optional<QList<double>> figures;
    if (args.value(0) == QLatin1String("names"))
        figures = measureNames();
    else if (args.value(0) == QLatin1String("opening"))
        figures = measureOpening(args.value(1).toInt());
    else if (args.value(0) == QLatin1String("flood"))
        figures = measureFlood();
    if (!figures)
        return 1;
    BenchChild::report(*figures);
    return 0;
}

// The median of each figure over runs children; nothing when a run failed.
std::optional<QList<double>> medians(const QStringList& args, int runs)
{
    QList<QList<double>> columns;
    for (int i = 0; i < runs; ++i) {
        const std::optional<QList<double>> f =
            BenchChild::run(QStringList{QStringLiteral("--one")} + args, SetupTimeoutMs + 2 * BurstTimeoutMs);
        if (!f)
            return std::nullopt;
        columns.resize(f->size());
        for (qsizetype c = 0; c < f->size(); ++c)
            columns[c] << f->at(c);
    }
    QList<double> out;
    for (const QList<double>& column : std::as_const(columns))
        out << BenchReport::median(column);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const BenchHome home;
    QApplication app(argc, argv);
    BenchHome::nameApplication();

    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--one"))
        return runOne(args.mid(2));
    const int runs = args.size() > 1 ? qMax(1, args.at(1).toInt()) : DefaultRuns;

    const auto names = medians({QStringLiteral("names")}, runs);
    const auto few = medians({QStringLiteral("opening"), QString::number(FewTabs)}, runs);
    const auto many = medians({QStringLiteral("opening"), QString::number(ManyTabs)}, runs);
    const auto flooded = medians({QStringLiteral("flood")}, runs);
    if (!names || !few || !many || !flooded) {
        std::printf("a run failed: no PONG :done in time, or the tabs or members were incomplete\n");
        return 1;
    }

    const bool namesMet = names->at(1) < NamesGoalSeconds;
    const double ratio = many->at(1) / few->at(1);
    const bool openingMet = ratio <= OpeningRatioGoal;
    const bool floodMet = flooded->at(1) < FloodGoalSeconds;
    std::printf("median of %d runs; to PONG, and settled (a second PING answered)\n", runs);
    std::printf("names %d into a new background tab: %8.2f ms, settled %8.2f ms   goal < %.0f ms: %s\n",
                NamesMembers, names->at(0) * 1e3, names->at(1) * 1e3, NamesGoalSeconds * 1e3,
                BenchReport::verdict(namesMet));
    std::printf("a tab opened with %3d tabs open:    %8.3f ms, settled %8.3f ms\n", FewTabs,
                few->at(0) * 1e3, few->at(1) * 1e3);
    std::printf("a tab opened with %3d tabs open:    %8.3f ms, settled %8.3f ms\n", ManyTabs,
                many->at(0) * 1e3, many->at(1) * 1e3);
    std::printf("settled per tab, %d / %d tabs open: %.2f   goal <= %.2f: %s\n", ManyTabs, FewTabs, ratio,
                OpeningRatioGoal, BenchReport::verdict(openingMet));
    std::printf("flood of %d tabs (%d private, %d joins, %.0f bytes): %7.3f s, settled %7.3f s   "
                "goal < %.0f s: %s\n",
                FloodPrivate + FloodJoins, FloodPrivate, FloodJoins, flooded->at(3), flooded->at(0),
                flooded->at(1), FloodGoalSeconds, BenchReport::verdict(floodMet));
    std::printf("resident memory per flooded tab: %.1f KiB\n", flooded->at(2));
    std::printf("%s\n", namesMet && openingMet && floodMet ? "goals met" : "goals NOT met");
    return 0;
}
