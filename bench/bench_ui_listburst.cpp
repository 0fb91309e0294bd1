// A channel list as one burst from a loopback server, timed the way a user
// would feel it: a window connected through its dialog asks for the list,
// the server streams the 321, every 322 and the 323, then "PING :done", and
// the clock stops when the window's "PONG :done" arrives (the list is then
// complete and sorted). Each size runs several times, each run in a process
// of its own so that its memory figures are its own; the medians are shown.
//
//   scripts/test-env build/bench/bench_ui_listburst [runs]
//
// (inside scripts/test-env: connecting through the dialog stores a server
// profile, which belongs in its throwaway home)
//
// Goals: 100,000 channels in under 0.24 s; a row of the 100,000 list costs
// at most 1.05 times a row of the 20,000 list; 100,000 rows hold under
// 60 MiB of resident memory above the empty window.

#include "BenchChild.h"
#include "Gestures.h"
#include "HostileServer.h"
#include "MainWindowProbe.h"
#include "MemoryProbe.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString Nick = QStringLiteral("me");
constexpr int SetupTimeoutMs = 20000;
constexpr int BurstTimeoutMs = 120000;
constexpr int DefaultRuns = 5;
constexpr int PaintMs = 200;
constexpr int SmallList = 20'000;
constexpr int LargeList = 100'000;

constexpr double LargeListGoalSeconds = 0.24;
constexpr double PerRowRatioGoal = 1.05;
constexpr double LargeListGoalMiB = 60;

// Most channels of a real network have a handful of users, a few have
// thousands; topics vary in length.
QByteArray listRow(int i)
{
    const unsigned h = unsigned(i) * 2654435761u;
    const int users = (h % 50 == 0) ? int(h % 5000) : int(1 + h % 12);
    QByteArray topic;
    switch (h % 4) {
    case 0: topic = "[+nt] Linux kernel talk, number " + QByteArray::number(i); break;
    case 1: topic = "general chatter and news about everything under the sun " + QByteArray::number(i); break;
    case 2: topic = ""; break;
    default: topic = "[+ntr] https://example.org/channel/" + QByteArray::number(i); break;
    }
    return ":irc.bench.test 322 me #channel" + QByteArray::number(i) + ' ' + QByteArray::number(users)
        + " :" + topic + "\r\n";
}

// The whole burst in chunks of about 64 KiB, made before the clock starts
// so that the time is the window's alone.
QList<QByteArray> listBurst(int count)
{
    QList<QByteArray> chunks;
    QByteArray chunk = ":irc.bench.test 321 me Channel :Users  Name\r\n";
    for (int i = 0; i < count; ++i) {
        chunk += listRow(i);
        if (chunk.size() >= 64 * 1024) {
            chunks << chunk;
            chunk.clear();
        }
    }
    chunks << chunk + ":irc.bench.test 323 me :End of /LIST\r\nPING :done\r\n";
    return chunks;
}

HostileServer::ChunkSource streamOf(const QList<QByteArray>& chunks)
{
    auto next = std::make_shared<qsizetype>(0);
    return [=]() { return *next < chunks.size() ? chunks.at((*next)++) : QByteArray(); };
}

// A window connected through its dialog, with the empty "List" tab current.
bool setUp(HostileServer& server, MainWindow& window)
{
    MainWindowProbe probe(window);
    window.show();
    if (!probe.connectVia(QStringLiteral("127.0.0.1"), server.port(), Nick)
        || !server.registerClient(Nick.toLatin1(), SetupTimeoutMs) || !server.pingAnswered(SetupTimeoutMs))
        return false;
    QAction* list = menuAction(&window, QStringLiteral("Channel &List"));
    if (!list)
        return false;
    list->trigger();
    return server.waitForLine("LIST", SetupTimeoutMs) && probe.currentTab() == QLatin1String("List");
}

struct Result
{
    double seconds = 0;
    double residentMiB = 0; // above the empty window, once the list is complete and painted
    double peakMiB = 0;     // the highest figure on the way, above the empty window
};

std::optional<Result> run(int channels)
{
    HostileServer server;
    if (!server.listen())
        return std::nullopt;
    auto window = std::make_unique<MainWindow>();
    if (!setUp(server, *window))
        return std::nullopt;
    server.clearReceived();
    const QList<QByteArray> burst = listBurst(channels);
    QCoreApplication::processEvents();
    const qint64 baseKiB = MemoryProbe::residentKiB();
    MemoryProbe::resetPeak();

    QElapsedTimer clock;
    clock.start();
    server.stream(streamOf(burst));
    const bool answered = server.waitForLine("PONG :done", BurstTimeoutMs);
    Result r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The figure of the table as the user sees it: laid out and painted.
    QTest::qWait(PaintMs);
    r.residentMiB = double(MemoryProbe::residentKiB() - baseKiB) / 1024.0;
    r.peakMiB = double(MemoryProbe::peakKiB() - baseKiB) / 1024.0;
    QTreeWidget* table = MainWindowProbe(*window).channelList();
    const bool complete = table && table->topLevelItemCount() == channels;
    server.hangUp(*MainWindowProbe(*window).connection()); // so the window need not wait on its QUIT
    window.reset();
    if (!answered || !complete)
        return std::nullopt;
    return r;
}

int runOne(int channels)
{
    const std::optional<Result> r = run(channels);
    if (!r)
        return 1;
    BenchChild::report({r->seconds, r->residentMiB, r->peakMiB});
    return 0;
}

std::optional<Result> runChild(int channels)
{
    const std::optional<QList<double>> f =
        BenchChild::run({QStringLiteral("--one"), QString::number(channels)}, BurstTimeoutMs + 60000);
    if (!f || f->size() != 3)
        return std::nullopt;
    return Result{f->at(0), f->at(1), f->at(2)};
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The medians of runs of one size; nullopt when any run failed.
std::optional<Result> measure(int channels, int runs)
{
    QList<double> seconds;
    QList<double> resident;
    QList<double> peak;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Result> r = runChild(channels);
        if (!r)
            return std::nullopt;
        seconds << r->seconds;
        resident << r->residentMiB;
        peak << r->peakMiB;
    }
    std::printf("  %d channels, each run:", channels);
    for (double s : seconds)
        std::printf(" %.3f", s);
    std::printf(" s\n");
    return Result{median(seconds), median(resident), median(peak)};
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QApplication::setApplicationName(QStringLiteral("Velkoro"));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--one"))
        return runOne(args.at(2).toInt());
    const int runs = args.size() > 1 ? qMax(1, args.at(1).toInt()) : DefaultRuns;

    const std::optional<Result> small = measure(SmallList, runs);
    const std::optional<Result> large = measure(LargeList, runs);
    if (!small || !large) {
        std::printf("a run got no PONG :done in time, or its table was incomplete\n");
        return 1;
    }

    const double ratio = (large->seconds / LargeList) / (small->seconds / SmallList);
    const bool fastEnough = large->seconds < LargeListGoalSeconds;
    const bool linear = ratio <= PerRowRatioGoal;
    const bool smallEnough = large->residentMiB < LargeListGoalMiB;
    std::printf("median of %d runs, first byte to PONG; memory above the empty window\n", runs);
    std::printf("list  20,000: %7.3f s                         resident %6.1f MiB (peak %6.1f)\n",
                small->seconds, small->residentMiB, small->peakMiB);
    std::printf("list 100,000: %7.3f s  goal < %.2f s: %-7s  resident %6.1f MiB (peak %6.1f)  goal < %.0f MiB: %s\n",
                large->seconds, LargeListGoalSeconds, verdict(fastEnough), large->residentMiB,
                large->peakMiB, LargeListGoalMiB, verdict(smallEnough));
    std::printf("time per row, 100,000 / 20,000: %.2f  goal <= %.2f: %s\n", ratio, PerRowRatioGoal,
                verdict(linear));
    std::printf("%s\n", fastEnough && linear && smallEnough ? "goals met" : "goals NOT met");
    return 0;
}
