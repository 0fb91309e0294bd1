// A LIST reply of 100,000 channels through the engine into the "List" tab:
// once into the unsorted table, once more into the table sorted by the first
// list; then typing a filter over the rows, and sorting by a click on each
// header. Each run in a process of its own, the medians of several shown:
//
//   scripts/test-env build/bench/bench_ui_channellist [runs]
//
// Goals: each list complete and sorted in under 3 s, the second no slower
// than 1.5 times the first, every filter keystroke answered in under 0.2 s.

#include "BenchChild.h"
#include "BenchReport.h"
#include "BenchWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>

namespace {

constexpr int ChannelCount = 100'000;
constexpr int BurstTimeoutMs = 120000;
constexpr int DefaultRuns = 3;
const QStringList Keystrokes{"l", "li", "lin", "linu", "linux", "linu", "lin", "li", "l", "",
                             "q", "", "number 9999", "number 999", "number 99", ""};

QByteArray listReply(int seed)
{
    QByteArray bytes = ":srv 321 me Channel :Users  Name\r\n";
    bytes.reserve(ChannelCount * 90);
    for (int i = 0; i < ChannelCount; ++i) {
        const int users = (i * 7919 + seed) % 5000;
        const char* subject = (i % 10 == 0) ? "Linux kernel talk" : "general chatter and news";
        bytes += ":srv 322 me #channel" + QByteArray::number(i) + ' ' + QByteArray::number(users)
            + " :[+nt] " + subject + " number " + QByteArray::number(i) + "\r\n";
    }
    bytes += ":srv 323 me :End of /LIST\r\n";
    return bytes;
}

// Seconds from the LIST reply's first byte to the complete, sorted and
// painted table; nothing when it did not come whole.
std::optional<double> runList(BenchWindow& w, int seed)
{
    if (!w.requestChannelList())
        return std::nullopt;
    const QByteArray reply = listReply(seed);
    const std::optional<double> toPong = w.timeToPong(reply, BurstTimeoutMs);
    QCoreApplication::processEvents(); // the repaint of the sorted table
    const double total = w.secondsSinceBurst();
    if (!toPong || !w.channelList() || w.channelList()->topLevelItemCount() != ChannelCount)
        return std::nullopt;
    return total;
}

// Seconds for one keystroke in the search field, repaint included.
double typeKey(QLineEdit* search, const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    search->setText(text);
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
}

double sortBy(QTreeWidget* tree, int column)
{
    QElapsedTimer timer;
    timer.start();
    tree->sortByColumn(column, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
}

// Figures: seconds of the first and the second list, of the slowest
// keystroke, and of sorting by each of the first two columns.
std::optional<QList<double>> measure(const QStringList&)
{
    BenchWindow w;
    if (!w.start("me", {}))
        return std::nullopt;
    const std::optional<double> first = runList(w, 0);
    const std::optional<double> second = runList(w, 17);
    QLineEdit* search = w.channelSearch();
    if (!first || !second || !search)
        return std::nullopt;
    double slowest = 0;
    for (const QString& text : Keystrokes)
        slowest = qMax(slowest, typeKey(search, text));
    const double byChannel = sortBy(w.channelList(), 0);
    const double byUsers = sortBy(w.channelList(), 1);
    return QList<double>{*first, *second, slowest, byChannel, byUsers};
}

QList<BenchChild::Measurement> measurements()
{
    return {{{QStringLiteral("list")},
             {QStringLiteral("first list s"), QStringLiteral("second list s"), QStringLiteral("slowest keystroke s"),
              QStringLiteral("sort by channel s"), QStringLiteral("sort by users s")}}};
}

// The medians of the runs, and the goals.
int summary(int runs)
{

    const auto r = BenchChild::medians({QStringLiteral("list")}, runs, BenchWindow::SetupTimeoutMs + 4 * BurstTimeoutMs);
    if (!r) {
        std::printf("a run failed: a list did not come whole in time\n");
        return 1;
    }
    BenchReport report;
    const double first = r->at(0);
    const double second = r->at(1);
    std::printf("median of %d runs\n", runs);
    std::printf("first list (unsorted table):  %.3f s   goal < 3 s: %s\n", first, report.goal(first < 3));
    std::printf("second list (sorted table):   %.3f s   goal < 3 s: %s\n", second, report.goal(second < 3));
    std::printf("second / first:               %.2f   goal <= 1.5: %s\n", second / first,
                report.goal(second <= 1.5 * first));
    std::printf("slowest keystroke:            %.3f s   goal < 0.2 s: %s\n", r->at(2), report.goal(r->at(2) < 0.2));
    std::printf("sort by column 0:             %.3f s\n", r->at(3));
    std::printf("sort by column 1:             %.3f s\n", r->at(4));
    return report.finish();
}

} // namespace

int main(int argc, char** argv)
{
    return BenchChild::exec(argc, argv, measurements(), measure, DefaultRuns, summary);
}
