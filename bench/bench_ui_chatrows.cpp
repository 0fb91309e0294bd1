// Appends chat rows through the main window into a visible channel tab, in
// bursts of a fixed number of rows per event-loop turn with a repaint
// between turns, and reports rows per second, the cost of the last 10,000
// rows against the first 10,000, the growth of resident memory, and how long
// the first pointer move over the full view takes, also after a new width.
//
//   bench_ui_chatrows [rows-per-turn [rows]]
//       (default: 800 rows per turn, 100000 rows, three times; then 100, 20000)

#include "MainWindowProbe.h"
#include "MemoryProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Counts the paints of a widget, so that a turn whose event loop already
// repainted the view is not painted a second time.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct Result
{
    double rowsPerSecond = 0;
    double firstBlockMs = 0;
    double lastBlockMs = 0;
    double rssGrowthMiB = 0;
    double ratio = 0;
    double firstHoverMs = 0;
    double hoverAfterResizeMs = 0;
};

// One pointer move over the middle of the view, with what it sets off.
double hoverMs(QWidget* viewport)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendEvent(viewport, &move);
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

// The first pointer move over the view, then the first after the window
// (and so every row) took a new width.
void measureHover(MainWindow& window, QWidget* viewport, Result& r)
{
    r.firstHoverMs = hoverMs(viewport);
    const QSize size = window.size();
    window.resize(size.width() - 40, size.height());
    QCoreApplication::processEvents();
    r.hoverAfterResizeMs = hoverMs(viewport);
    window.resize(size);
    QCoreApplication::processEvents();
}

Result run(MainWindow& window, const QString& tab, int rowsPerTurn, int rows)
{
    MainWindowProbe probe(window);
    probe.append(tab, QStringLiteral("start"), QStringLiteral("alice"));
    probe.makeCurrent(tab);
    QTextBrowser* view = probe.tab(tab).chatView;
    QCoreApplication::processEvents();
    PaintCounter counter(view->viewport());

    static const char* const nicks[] = {"alice", "bob_", "carol", "dave", "eve", "mallory",
                                        "trent", "peggy", "victor", "walter"};
    const qint64 rssBefore = MemoryProbe::residentKiB();
    const int block = 10000;
    QList<qint64> blockNs;
    QElapsedTimer total;
    QElapsedTimer blockClock;
    total.start();
    blockClock.start();

    qint64 appendNs = 0, loopNs = 0, paintNs = 0;
    int turns = 0, turnsPaintedByLoop = 0;
    QElapsedTimer part;
    for (int written = 0; written < rows; ++turns) {
        part.start();
        for (int i = 0; i < rowsPerTurn && written < rows; ++i, ++written) {
            const QString text = (written % 10 == 0)
                ? QStringLiteral("row %1 has a link https://example.org/%1 in it").arg(written)
                : QStringLiteral("row %1: a line of ordinary chat text of ordinary length").arg(written);
            probe.append(tab, text, QString::fromLatin1(nicks[written % 10]));
            if ((written + 1) % block == 0) {
                blockNs << blockClock.nsecsElapsed();
                blockClock.restart();
            }
        }
        appendNs += part.nsecsElapsed();
        part.start();
        // One turn of the event loop, which repaints the view as it would on
        // screen; if it did not, the view is repainted here.
        const int paintsBefore = counter.paints;
        QCoreApplication::processEvents();
        loopNs += part.nsecsElapsed();
        part.start();
        if (counter.paints == paintsBefore)
            view->viewport()->repaint();
        else
            ++turnsPaintedByLoop;
        paintNs += part.nsecsElapsed();
    }
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        for (qint64 ns : blockNs)
            std::printf("%.0f ", ns / 1e6);
        std::printf("ms per 10000 rows\n");
    }
    if (qEnvironmentVariableIsSet("BENCH_PARTS"))
        std::printf("append %.0f ms, event loop %.0f ms, extra repaint %.0f ms; %d of %d turns "
                    "painted by the event loop\n",
                    appendNs / 1e6, loopNs / 1e6, paintNs / 1e6, turnsPaintedByLoop, turns);
    const qint64 elapsedNs = total.nsecsElapsed();

    Result r;
    r.rowsPerSecond = rows / (elapsedNs / 1e9);
    if (!blockNs.isEmpty()) {
        r.firstBlockMs = blockNs.first() / 1e6;
        r.lastBlockMs = blockNs.last() / 1e6;
        r.ratio = r.lastBlockMs / r.firstBlockMs;
    }
    r.rssGrowthMiB = (MemoryProbe::residentKiB() - rssBefore) / 1024.0;
    measureHover(window, view->viewport(), r);
    return r;
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

Result median(const QList<Result>& results)
{
    const auto of = [&](double Result::*field) {
        QList<double> values;
        for (const Result& r : results)
            values << r.*field;
        return medianOf(values);
    };
    Result m;
    m.rowsPerSecond = of(&Result::rowsPerSecond);
    m.rssGrowthMiB = of(&Result::rssGrowthMiB);
    m.firstBlockMs = of(&Result::firstBlockMs);
    m.lastBlockMs = of(&Result::lastBlockMs);
    m.firstHoverMs = of(&Result::firstHoverMs);
    m.hoverAfterResizeMs = of(&Result::hoverAfterResizeMs);
    // The ratio's median, not the ratio of the medians.
    QList<double> ratios;
    for (const Result& r : results)
        ratios << r.lastBlockMs / r.firstBlockMs;
    m.ratio = medianOf(ratios);
    return m;
}

void print(int rows, int perTurn, const Result& r, const char* label)
{
    std::printf("%s%d rows, %d per turn: %.0f rows/s", label, rows, perTurn, r.rowsPerSecond);
    if (r.firstBlockMs > 0)
        std::printf("; last 10000 rows against the first 10000: %.0f ms / %.0f ms (ratio %.2f)",
                    r.lastBlockMs, r.firstBlockMs, r.ratio);
    std::printf("; resident memory growth %.1f MiB", r.rssGrowthMiB);
    std::printf("; first hover %.1f ms, after a resize %.1f ms\n", r.firstHoverMs,
                r.hoverAfterResizeMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                   : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("VelkoroBench"));

    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    MainWindowProbe(window).closeConnectDialogs();

    // This machine's speed drifts from second to second; the figures of the
    // main case are the medians of three runs, each into a tab of its own.
    struct Case
    {
        int perTurn;
        int rows;
        int repeats;
    };
    QList<Case> cases;
    if (argc >= 2)
        cases << Case{atoi(argv[1]), argc >= 3 ? atoi(argv[2]) : 100000, 1};
    else
        cases << Case{800, 100000, 3} << Case{100, 20000, 1};

    int n = 0;
    for (const Case& c : cases) {
        QList<Result> results;
        for (int i = 0; i < c.repeats; ++i) {
            results << run(window, QStringLiteral("#bench%1").arg(++n), c.perTurn, c.rows);
            print(c.rows, c.perTurn, results.last(), "");
        }
        if (c.repeats > 1)
            print(c.rows, c.perTurn, median(results), "median: ");
    }
    return 0;
}
