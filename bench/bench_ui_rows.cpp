// What kept chat rows cost in memory, the way a long session keeps them: a
// window connected through its dialog sits in 20 channels and 300 private
// chats; a loopback server sends 100,000 messages of 40 to 120 characters
// spread over them, then "PING :done". Rows are kept for the life of a tab,
// so the heap in use per row (as malloc counts it) is what an hour of a
// busy session costs. Then the user closes every tab, and the resident
// memory shows whether the freed memory went back to the system.
//
//   scripts/test-env build/bench/bench_ui_rows [runs]
//
// Goals: at most 450 bytes of heap per kept row; once every tab is closed,
// the resident memory at most 25 MiB above the window before the tabs.

#include "BenchChild.h"
#include "BenchReport.h"
#include "BenchWindow.h"
#include "MemoryProbe.h"

#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

const QByteArray& Nick = BenchWindow::Nick;
const QByteArray& Channel = BenchWindow::Channel;
constexpr int BurstTimeoutMs = 300000;
constexpr int DefaultRuns = 3;
constexpr int PaintMs = 200;
// Closing tabs may give memory back a little later.
constexpr int SettleAfterClosingMs = 1000;

constexpr int Channels = 20;
constexpr int PrivateChats = 300;
constexpr int Senders = 500;
constexpr int Rows = 100000;

constexpr double HeapPerRowGoalBytes = 450;
constexpr double ResidentAfterClosingGoalMiB = 25;

QByteArray channelName(int i)
{
    return i == 0 ? Channel : "#room" + QByteArray::number(i);
}

QByteArray partnerName(int i)
{
    return "friend" + QByteArray::number(i);
}

// Chat text of 40 to 120 characters; every tenth row holds a link.
QByteArray text(int i)
{
    static const char* const words[] = {"so", "the", "build", "passed", "again", "after", "lunch", "and",
                                        "nobody", "knows", "why", "it", "failed", "before", "maybe", "cache"};
    const int length = 40 + (i * 37) % 81;
    QByteArray out = i % 10 == 0 ? "see https://example.org/item/" + QByteArray::number(i) : QByteArray();
    for (int w = i; out.size() < length; ++w)
        out += (out.isEmpty() ? "" : " ") + QByteArray(words[(w * 7) % 16]);
    return out.left(length);
}

// Four rows in five go to the channels, one to the private chats.
QByteArray row(int i)
{
    const unsigned h = unsigned(i) * 2654435761u;
    if (h % 5 == 0) {
        const int partner = int(h / 5 % PrivateChats);
        return ":" + partnerName(partner) + "!~f@home.example.net PRIVMSG " + Nick + " :" + text(i) + "\r\n";
    }
    return ":u" + QByteArray::number(h % Senders) + "!~u@example.org PRIVMSG " + channelName(int(h / 7 % Channels))
        + " :" + text(i) + "\r\n";
}

// Every channel joined and every private chat opened, one row each.
QByteArray tabsOpened()
{
    QByteArray out;
    for (int i = 1; i < Channels; ++i)
        out += ":" + Nick + "!~" + Nick + "@client.example.net JOIN " + channelName(i) + "\r\n";
    for (int i = 0; i < PrivateChats; ++i)
        out += ":" + partnerName(i) + "!~f@home.example.net PRIVMSG " + Nick + " :hi\r\n";
    return out;
}

HostileServer::ChunkSource rows(int count)
{
    auto next = std::make_shared<int>(0);
    return [next, count]() {
        QByteArray chunk;
        while (*next < count && chunk.size() < 64 * 1024)
            chunk += row((*next)++);
        return chunk;
    };
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

// Figures: seconds to PONG; heap bytes per row; resident MiB above the
// window before the tabs, with the rows and after closing every tab; heap
// MiB above it after closing.
std::optional<QList<double>> measure(const QStringList& args)
{
    const int count = args.value(0).toInt();
    BenchWindow w;
    if (count <= 0 || !w.start(Nick, Channel))
        return std::nullopt;
    QTest::qWait(PaintMs);
    const qint64 windowKiB = MemoryProbe::residentKiB();
    const qint64 windowHeap = MemoryProbe::heapInUseBytes();
    if (!w.timeToPong(tabsOpened(), BurstTimeoutMs) || w.tabCount() != 1 + Channels + PrivateChats)
        return std::nullopt;
    QTest::qWait(PaintMs);
    const qint64 tabsHeap = MemoryProbe::heapInUseBytes();

    const std::optional<double> seconds = w.timeToPong(rows(count), BurstTimeoutMs);
    if (!seconds || !w.server().pingAnswered(BurstTimeoutMs))
        return std::nullopt;
    QTest::qWait(PaintMs); // the window as the user sees it
    const double heapPerRow = double(MemoryProbe::heapInUseBytes() - tabsHeap) / count;
    const double residentMiB = double(MemoryProbe::residentKiB() - windowKiB) / 1024.0;

    // From the last tab to the first, "Server" staying.
    for (int i = w.tabCount() - 1; i > 0; --i) {
        if (!w.closeTab(i))
            return std::nullopt;
    }
    if (w.tabCount() != 1 || !w.server().pingAnswered(BurstTimeoutMs))
        return std::nullopt;
    QTest::qWait(SettleAfterClosingMs);
    const double closedResidentMiB = double(MemoryProbe::residentKiB() - windowKiB) / 1024.0;
    const double closedHeapMiB = mib(MemoryProbe::heapInUseBytes() - windowHeap);
    return QList<double>{*seconds, heapPerRow, residentMiB, closedResidentMiB, closedHeapMiB};
}

QList<BenchChild::Measurement> measurements()
{
    return {{{QString::number(Rows)},
             {QStringLiteral("seconds to PONG"), QStringLiteral("heap bytes per row"), QStringLiteral("resident MiB"),
              QStringLiteral("resident MiB after closing"), QStringLiteral("heap MiB after closing")},
             false}};
}

// The medians of the runs, and the goals.
int summary(int runs)
{

    const auto r = BenchChild::medians({QString::number(Rows)}, runs, BenchWindow::SetupTimeoutMs + 3 * BurstTimeoutMs);
    if (!r) {
        std::printf("a run failed: no PONG :done in time, or a tab would not open or close\n");
        return 1;
    }
    BenchReport report;
    std::printf("median of %d runs; %d rows over %d channels and %d private chats\n", runs, Rows, Channels,
                PrivateChats);
    std::printf("rows to PONG: %.3f s\n", r->at(0));
    std::printf("heap in use per kept row: %.0f bytes   goal <= %.0f: %s\n", r->at(1), HeapPerRowGoalBytes,
                report.goal(r->at(1) <= HeapPerRowGoalBytes));
    std::printf("resident above the window before the tabs: %.1f MiB with the rows\n", r->at(2));
    std::printf("every tab closed: resident %.1f MiB above, heap in use %.1f MiB above   goal <= %.0f MiB: %s\n",
                r->at(3), r->at(4), ResidentAfterClosingGoalMiB, report.goal(r->at(3) <= ResidentAfterClosingGoalMiB));
    return report.finish();
}

} // namespace

int main(int argc, char** argv)
{
    return BenchChild::exec(argc, argv, measurements(), measure, DefaultRuns, summary);
}
