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
// The two opening cases run in pairs (at least 9), taking turns to go first,
// and the ratio is the median of the pairs' ratios.
//
// Bursts:
//  - names: the own JOIN of a new channel (its tab opens in the background)
//    and a names reply of 5,000 members in lines of about 400 bytes;
//  - opening: 20 forced JOINs of new channels, each a new background tab,
//    with 3 and with 300 tabs open before; the time per new tab (with
//    BENCH_PICTURE naming a PNG file, the tab bar is saved there after it);
//  - flood: 500 private messages from 500 nicks and 300 forced JOINs,
//    interleaved, 800 new background tabs; and the resident memory per tab.
//
// Goals: names under 5 ms; a tab opened with 300 tabs open costs at most
// 1.1 times one opened with 3; the flood answered within 1 s of its last byte.

#include "BenchChild.h"
#include "BenchReport.h"
#include "BenchWindow.h"
#include "MemoryProbe.h"

#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <optional>
#include <utility>

namespace {

const QByteArray& Nick = BenchWindow::Nick;
const QByteArray& Channel = BenchWindow::Channel;
constexpr int BurstTimeoutMs = 120000;
constexpr int DefaultRuns = 5;
constexpr int PaintMs = 200;

constexpr int NamesMembers = 5000;
constexpr int OpenedPerBurst = 20;
constexpr int MinOpeningPairs = 9;
constexpr int FewTabs = 3;
constexpr int ManyTabs = 300;
constexpr int FloodPrivate = 500;
constexpr int FloodJoins = 300;

constexpr double NamesGoalSeconds = 0.005;
constexpr double OpeningRatioGoal = 1.1;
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

// Names of one length whatever the number, so that a tab opened with many
// open measures and shapes as long a title as one opened with few.
QByteArray forcedJoins(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += ownJoin("#channel-number-" + QByteArray::number(i).rightJustified(4, '0'));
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

// One measurement in this process: the figures, or nothing when a step
// failed. "Settled" is the time until a PING sent after the burst's PONG is
// answered: the work the window left for later (layout, painting) is done.
std::optional<QList<double>> measureNames()
{
    BenchWindow w;
    if (!w.start(Nick, Channel))
        return std::nullopt;
    const QByteArray channel = "#names";
    const std::optional<double> toPong = w.timeToPong(ownJoin(channel) + namesReply(channel, NamesMembers),
                                                      BurstTimeoutMs);
    if (!toPong || !w.server().pingAnswered(BurstTimeoutMs))
        return std::nullopt;
    const double settled = w.secondsSinceBurst();
    // The channel opened behind the current one.
    if (w.currentTab() != QString::fromLatin1(Channel) || w.tabCount() != 3)
        return std::nullopt;
    return QList<double>{*toPong, settled};
}

std::optional<QList<double>> measureOpening(int openBefore)
{
    BenchWindow w;
    if (!w.start(Nick, Channel))
        return std::nullopt;
    // "Server" and the channel are open already.
    const int more = openBefore - w.tabCount();
    if (more > 0 && !w.timeToPong(forcedJoins(0, more), BurstTimeoutMs))
        return std::nullopt;
    QTest::qWait(PaintMs);
    const std::optional<double> toPong = w.timeToPong(forcedJoins(more, OpenedPerBurst), BurstTimeoutMs);
    if (!toPong || !w.server().pingAnswered(BurstTimeoutMs))
        return std::nullopt;
    const double settled = w.secondsSinceBurst();
    if (w.tabCount() != openBefore + OpenedPerBurst)
        return std::nullopt;
    // The bar as the user sees it after the burst.
    QTest::qWait(PaintMs);
    if (!BenchWindow::savePicture(*w.tabWidget()->tabBar()))
        return std::nullopt;
    return QList<double>{*toPong / OpenedPerBurst, settled / OpenedPerBurst};
}

std::optional<QList<double>> measureFlood()
{
    BenchWindow w;
    if (!w.start(Nick, Channel))
        return std::nullopt;
    const int before = w.tabCount();
    const QByteArray burst = flood();
    QTest::qWait(PaintMs);
    const qint64 baseKiB = MemoryProbe::residentKiB();
    const std::optional<double> toPong = w.timeToPong(burst, BurstTimeoutMs);
    if (!toPong || !w.server().pingAnswered(BurstTimeoutMs))
        return std::nullopt;
    const double settled = w.secondsSinceBurst();
    QTest::qWait(PaintMs); // the figure of the window as the user sees it
    const double perTabKiB = double(MemoryProbe::residentKiB() - baseKiB) / (FloodPrivate + FloodJoins);
    if (w.tabCount() != before + FloodPrivate + FloodJoins)
        return std::nullopt;
    return QList<double>{*toPong, settled, perTabKiB, double(burst.size())};
}

std::optional<QList<double>> measure(const QStringList& args)
{
    if (args.value(0) == QLatin1String("names"))
        return measureNames();
    if (args.value(0) == QLatin1String("opening"))
        return measureOpening(args.value(1).toInt());
    if (args.value(0) == QLatin1String("flood"))
        return measureFlood();
    return std::nullopt;
}

QList<BenchChild::Measurement> measurements()
{
    const QStringList times{QStringLiteral("seconds to PONG"), QStringLiteral("seconds settled")};
    const QStringList perTab{QStringLiteral("seconds per tab to PONG"), QStringLiteral("seconds per tab settled")};
    return {
        {{QStringLiteral("names")}, times},
        {{QStringLiteral("opening"), QString::number(FewTabs)}, perTab},
        {{QStringLiteral("opening"), QString::number(ManyTabs)}, perTab},
        {{QStringLiteral("flood")},
         times + QStringList{QStringLiteral("resident KiB per tab"), QStringLiteral("bytes")}},
    };
}

struct Opening
{
    QList<double> few; // medians, as a measurement gives them
    QList<double> many;
    double ratio = 0; // the median of the pairs' settled ratios
};

// A tab costs well under a millisecond, and the machine drifts more than
// the difference sought: the two cases run in pairs, taking turns to go
// first, and each pair gives its own ratio.
std::optional<Opening> openingPairs(int runs, int timeoutMs)
{
    const QStringList fewArgs{QStringLiteral("opening"), QString::number(FewTabs)};
    const QStringList manyArgs{QStringLiteral("opening"), QString::number(ManyTabs)};
    QList<QList<double>> few;
    QList<QList<double>> many;
    QList<double> ratios;
    for (int i = 0; i < qMax(runs, MinOpeningPairs); ++i) {
        std::optional<QList<double>> a = BenchChild::run(i % 2 ? manyArgs : fewArgs, timeoutMs);
        std::optional<QList<double>> b = BenchChild::run(i % 2 ? fewArgs : manyArgs, timeoutMs);
        if (!a || !b)
            return std::nullopt;
        if (i % 2)
            std::swap(a, b);
        few << *a;
        many << *b;
        ratios << b->at(1) / a->at(1);
    }
    const auto medians = [](const QList<QList<double>>& rows) {
        QList<double> out;
        for (qsizetype c = 0; c < rows.first().size(); ++c) {
            QList<double> column;
            for (const QList<double>& row : rows)
                column << row.at(c);
            out << BenchReport::median(column);
        }
        return out;
    };
    return Opening{medians(few), medians(many), BenchReport::median(ratios)};
}

// The medians of the runs, and the goals.
int summary(int runs)
{
    const int timeoutMs = BenchWindow::SetupTimeoutMs + 3 * BurstTimeoutMs;
    const auto names = BenchChild::medians({QStringLiteral("names")}, runs, timeoutMs);
    const auto opening = openingPairs(runs, timeoutMs);
    const auto flooded = BenchChild::medians({QStringLiteral("flood")}, runs, timeoutMs);
    if (!names || !opening || !flooded) {
        std::printf("a run failed: no PONG :done in time, or the tabs were incomplete\n");
        return 1;
    }

    BenchReport report;
    const double ratio = opening->ratio;
    const QList<double>& few = opening->few;
    const QList<double>& many = opening->many;
    std::printf("median of %d runs; to PONG, and settled (a second PING answered)\n", runs);
    std::printf("names %d into a new background tab: %8.2f ms, settled %8.2f ms   goal < %.0f ms: %s\n",
                NamesMembers, names->at(0) * 1e3, names->at(1) * 1e3, NamesGoalSeconds * 1e3,
                report.goal(names->at(1) < NamesGoalSeconds));
    std::printf("a tab opened with %3d tabs open:    %8.3f ms, settled %8.3f ms\n", FewTabs,
                few.at(0) * 1e3, few.at(1) * 1e3);
    std::printf("a tab opened with %3d tabs open:    %8.3f ms, settled %8.3f ms\n", ManyTabs,
                many.at(0) * 1e3, many.at(1) * 1e3);
    std::printf("settled per tab, %d / %d tabs open (median of %d pairs): %.2f   goal <= %.2f: %s\n", ManyTabs,
                FewTabs, int(qMax(runs, MinOpeningPairs)), ratio,
                OpeningRatioGoal, report.goal(ratio <= OpeningRatioGoal));
    std::printf("flood of %d tabs (%d private, %d joins, %.0f bytes): %7.3f s, settled %7.3f s   "
                "goal < %.0f s: %s\n",
                FloodPrivate + FloodJoins, FloodPrivate, FloodJoins, flooded->at(3), flooded->at(0),
                flooded->at(1), FloodGoalSeconds, report.goal(flooded->at(0) < FloodGoalSeconds));
    std::printf("resident memory per flooded tab: %.1f KiB\n", flooded->at(2));
    return report.finish();
}

} // namespace

int main(int argc, char** argv)
{
    return BenchChild::exec(argc, argv, measurements(), measure, DefaultRuns, summary);
}
