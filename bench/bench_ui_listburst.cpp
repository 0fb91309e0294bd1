// A channel list as one burst from a loopback server, timed the way a user
// would feel it: a window connected through its dialog asks for the list,
// the server streams the 321, every 322 and the 323, then "PING :done", and
// the clock stops when the window's "PONG :done" arrives (the list is then
// complete and sorted). Each size runs several times, each run in a process
// of its own so that its memory figures are its own; the medians are shown.
//
//   scripts/test-env build/bench/bench_ui_listburst [runs]
//
// Goals: 100,000 channels in under 0.24 s; a row of the 100,000 list costs
// at most 1.05 times a row of the 20,000 list; 100,000 rows hold under
// 30 MiB of resident memory above the empty window.

#include "BenchChild.h"
#include "BenchReport.h"
#include "BenchWindow.h"
#include "MemoryProbe.h"

#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <optional>

namespace {

const QByteArray& Nick = BenchWindow::Nick;
constexpr int BurstTimeoutMs = 120000;
constexpr int DefaultRuns = 5;
constexpr int PaintMs = 200;
constexpr int SmallList = 20'000;
constexpr int LargeList = 100'000;

constexpr double LargeListGoalSeconds = 0.24;
constexpr double PerRowRatioGoal = 1.05;
constexpr double LargeListGoalMiB = 30;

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
    chunks << chunk + ":irc.bench.test 323 me :End of /LIST\r\n";
    return chunks;
}

// Figures: seconds to PONG; resident MiB above the empty "List" tab once
// the list is complete and painted, and the highest on the way; the heap
// in use above it then.
std::optional<QList<double>> measure(const QStringList& args)
{
    const int channels = args.value(0).toInt();
    BenchWindow w;
    if (channels <= 0 || !w.start(Nick, {}) || !w.requestChannelList() || w.currentTab() != QLatin1String("List"))
        return std::nullopt;
    const QList<QByteArray> burst = listBurst(channels);
    QCoreApplication::processEvents();
    const qint64 baseKiB = MemoryProbe::residentKiB();
    const qint64 baseHeap = MemoryProbe::heapInUseBytes();
    MemoryProbe::resetPeak();
    const std::optional<double> seconds = w.timeToPong(HostileServer::streamOf(burst), BurstTimeoutMs);
    // The figure of the table as the user sees it: laid out and painted.
    QTest::qWait(PaintMs);
    const double residentMiB = double(MemoryProbe::residentKiB() - baseKiB) / 1024.0;
    const double peakMiB = double(MemoryProbe::peakKiB() - baseKiB) / 1024.0;
    const double heapMiB = double(MemoryProbe::heapInUseBytes() - baseHeap) / (1024.0 * 1024.0);
    QTreeWidget* table = w.channelList();
    if (!seconds || !table || table->topLevelItemCount() != channels)
        return std::nullopt;
    return QList<double>{*seconds, residentMiB, peakMiB, heapMiB};
}

QList<BenchChild::Measurement> measurements()
{
    const QStringList figures{QStringLiteral("seconds to PONG"), QStringLiteral("resident MiB"),
                              QStringLiteral("peak MiB"), QStringLiteral("heap MiB")};
    return {{{QString::number(SmallList)}, figures}, {{QString::number(LargeList)}, figures}};
}

// The medians of the runs, and the goals.
int summary(int runs)
{

    const int timeoutMs = BenchWindow::SetupTimeoutMs + BurstTimeoutMs + 60000;
    const auto small = BenchChild::medians({QString::number(SmallList)}, runs, timeoutMs);
    const auto large = BenchChild::medians({QString::number(LargeList)}, runs, timeoutMs);
    if (!small || !large) {
        std::printf("a run got no PONG :done in time, or its table was incomplete\n");
        return 1;
    }

    BenchReport report;
    const double ratio = (large->at(0) / LargeList) / (small->at(0) / SmallList);
    std::printf("median of %d runs, first byte to PONG; memory above the empty window\n", runs);
    std::printf("list  20,000: %7.3f s                         resident %6.1f MiB (peak %6.1f, heap %6.1f)\n",
                small->at(0), small->at(1), small->at(2), small->at(3));
    std::printf("list 100,000: %7.3f s  goal < %.2f s: %-7s  resident %6.1f MiB (peak %6.1f, heap %6.1f)  "
                "goal < %.0f MiB: %s\n",
                large->at(0), LargeListGoalSeconds, report.goal(large->at(0) < LargeListGoalSeconds),
                large->at(1), large->at(2), large->at(3), LargeListGoalMiB,
                report.goal(large->at(1) < LargeListGoalMiB));
    std::printf("time per row, 100,000 / 20,000: %.2f  goal <= %.2f: %s\n", ratio, PerRowRatioGoal,
                report.goal(ratio <= PerRowRatioGoal));
    return report.finish();
}

} // namespace

int main(int argc, char** argv)
{
    return BenchChild::exec(argc, argv, measurements(), measure, DefaultRuns, summary);
}
