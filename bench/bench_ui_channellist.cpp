// A LIST reply of 100,000 channels through the engine into the "List" tab:
// once into the unsorted table, once more into the table sorted by the first
// list; then typing a filter over the rows. Run it inside scripts/test-env:
//
//   scripts/test-env build/bench/bench_ui_channellist
//
// Goals: each list complete and sorted in under 3 s, the second no slower
// than 1.5 times the first, every filter keystroke answered in under 0.2 s.

#include "Gestures.h"
#include "PanelHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextStream>

namespace {

constexpr int ChannelCount = 100'000;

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

struct ListTimes
{
    double rows = 0;   // until the last row is in the table
    double sorted = 0; // until the list end has sorted it
    double total = -1; // until it is painted
};

// Seconds from the LIST reply's first byte to the complete, sorted and
// painted table, with the time the rows took and the time of the sort.
ListTimes runList(PanelHarness& h, int seed)
{
    ListTimes times;
    QAction* list = menuAction(h.window(), QStringLiteral("Channel &List"));
    list->trigger();
    if (!h.server.waitForLine(QRegularExpression(QStringLiteral("^LIST$"))))
        return times;
    const QByteArray reply = listReply(seed);

    QElapsedTimer timer;
    IRCConnection* engine = h.probe().connection();
    // Connected after the window's slots, so these run once the window is done.
    const auto lastRow = QObject::connect(engine, &IRCConnection::listChannelReceived, engine,
                                          [&] { times.rows = timer.nsecsElapsed() / 1e9; });
    const auto end = QObject::connect(engine, &IRCConnection::listEndReceived, engine,
                                      [&] { times.sorted = timer.nsecsElapsed() / 1e9; });
    timer.start();
    h.server.sendRaw(reply);
    const bool complete = QTest::qWaitFor([&] {
        return h.probe().channelList() && !h.probe().inList()
            && h.probe().channelList()->topLevelItemCount() == ChannelCount;
    }, 60'000);
    QCoreApplication::processEvents(); // the repaint of the sorted table
    if (complete)
        times.total = timer.nsecsElapsed() / 1e9;
    QObject::disconnect(lastRow);
    QObject::disconnect(end);
    return times;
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
    QTextStream out(stdout);

    PanelHarness h;
    if (!h.start(QStringLiteral("me"))) {
        out << "could not start the window against the fake server\n";
        return 1;
    }

    const ListTimes firstTimes = runList(h, 0);
    const ListTimes secondTimes = runList(h, 17);
    const double first = firstTimes.total;
    const double second = secondTimes.total;
    auto report = [&out](const char* name, const ListTimes& t) {
        out << name << t.total << " s (rows in " << t.rows << " s, sorted at " << t.sorted << " s)\n";
    };
    report("first list (unsorted table):  ", firstTimes);
    report("second list (sorted table):   ", secondTimes);
    out << "second / first:               " << second / first << "\n";

    QLineEdit* search = h.probe().channelSearch();
    double worst = 0;
    const QStringList keystrokes{"l", "li", "lin", "linu", "linux", "linu", "lin", "li", "l", "",
                                 "q", "", "number 9999", "number 999", "number 99", ""};
    for (const QString& text : keystrokes) {
        const double s = typeKey(search, text);
        worst = qMax(worst, s);
        out << "filter \"" << text << "\": " << s << " s\n";
    }
    out << "slowest keystroke:            " << worst << " s\n";

    // For the record: a click on another header sorts all rows by text.
    for (int column : {0, 1}) {
        QElapsedTimer timer;
        timer.start();
        h.probe().channelList()->sortByColumn(column, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        out << "sort by column " << column << ":             " << timer.nsecsElapsed() / 1e9 << " s\n";
    }
    const bool met = first > 0 && first < 3 && second > 0 && second < 3 && second <= 1.5 * first
        && worst < 0.2;
    out << (met ? "goals met\n" : "goals NOT met\n");
    return 0;
}
