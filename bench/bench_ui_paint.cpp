// Painting a full chat view: a window connected through its dialog shows a
// channel with a screenful and more of rows of every kind (links, a cut
// nickname, service rows, a wrapped line, right-to-left text, emoji), and
// the view is painted again and again. The rows carry a fixed time, so
// that two builds paint the same picture: with BENCH_PICTURE naming a PNG
// file, the view is saved there, for a pixel comparison of two builds (run
// under scripts/with-xvfb to see it as a desktop draws it), and the whole
// window beside it.
//
//   scripts/test-env build/bench/bench_ui_paint [runs]

#include "BenchChild.h"
#include "BenchReport.h"
#include "BenchWindow.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>

#include <cstdio>

namespace {

const QByteArray& Nick = BenchWindow::Nick;
const QByteArray& Channel = BenchWindow::Channel;
constexpr int Paints = 50;
constexpr int DefaultRuns = 3;
constexpr int PaintMs = 300;

QByteArray rows()
{
    static const char* const nicks[] = {"alice", "bob", "carol_the_long_nickname", "dave", "eve"};
    // A second channel behind this one, for the look of a background tab.
    QByteArray out = ":" + Nick + "!~" + Nick + "@client.example.net JOIN #other\r\n";
    for (int i = 0; i < 60; ++i) {
        const QByteArray nick = nicks[i % 5];
        const QByteArray from = ":" + nick + "!~" + nick + "@host.example.net ";
        switch (i % 10) {
        case 3:
            out += from + "PRIVMSG " + Channel + " :a longer text that has to wrap inside the message column of "
                "the view, so that the wrapped lines can be seen to stay in it, see https://example.org/page\r\n";
            break;
        case 5: out += from + "PART " + Channel + " :see you\r\n" + from + "JOIN " + Channel + "\r\n"; break;
        case 7: out += from + "PRIVMSG " + Channel + " :\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d and then some left to right\r\n"; break;
        case 8: out += from + "PRIVMSG " + Channel + " :" + Nick + ": a mention, and an emoji \xf0\x9f\x98\x80\r\n"; break;
        default: out += from + "PRIVMSG " + Channel + " :message " + QByteArray::number(i) + " from " + nick + "\r\n"; break;
        }
    }
    return out;
}

// Figures: milliseconds per paint of the whole view.
std::optional<QList<double>> measure(const QStringList&)
{
    // The same time on every row, in every build.
    QSettings().setValue(QStringLiteral("timestampFormat"), QStringLiteral("'[12:34:56]'"));
    BenchWindow w;
    if (!w.start(Nick, Channel) || !w.timeToPong(rows(), BenchWindow::SetupTimeoutMs))
        return std::nullopt;
    QTest::qWait(PaintMs);
    QTextBrowser* view = w.shownChatView();
    if (!view)
        return std::nullopt;
    // The view, and beside it the whole window as <name>-window.png.
    if (!BenchWindow::savePicture(*view) || !BenchWindow::savePicture(*view->window(), QStringLiteral("-window")))
        return std::nullopt;

    QWidget* viewport = view->viewport();
    BenchChild::startCounting();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Paints; ++i)
        viewport->repaint();
    const double ms = double(clock.nsecsElapsed()) / 1e6 / Paints;
    BenchChild::stopCounting();
    return QList<double>{ms};
}

QList<BenchChild::Measurement> measurements()
{
    return {{{QStringLiteral("channel")}, {QStringLiteral("ms per paint")}}};
}

// The medians of the runs.
int summary(int runs)
{

    const auto r = BenchChild::medians({QStringLiteral("channel")}, runs, BenchWindow::SetupTimeoutMs * 2);
    if (!r) {
        std::printf("a run failed: the rows did not come, or no chat view was shown\n");
        return 1;
    }
    std::printf("median of %d runs: %.2f ms per paint of a full chat view\n", runs, r->at(0));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return BenchChild::exec(argc, argv, measurements(), measure, DefaultRuns, summary);
}
