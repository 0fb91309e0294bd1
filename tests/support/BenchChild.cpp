/*
 * Runs measurements in child processes of the same program and passes their figures back through a
 * line on standard output. On the parent's side medians calls run repeatedly, and run starts the
 * program with "--one"; on the child's side exec lets serve recognise that argument, do the
 * measurement and write the line with report. The mark and number format written by report must
 * stay in step with the parsing in run.
 */
#include "BenchChild.h"

#include "BenchHome.h"
#include "BenchReport.h"

#include <QApplication>
#include <QProcess>

#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELKORO_CALLGRIND 1
#endif

namespace {

const QByteArray ResultMark = "RESULT";
const QByteArray MeasurementMark = "MEASUREMENT";

} // namespace

void BenchChild::report(const QList<double>& figures)
{
    // The figures 1.5 and 2 give "RESULT 1.500000 2.000000". The fixed notation keeps them apart
    // by single spaces, where run splits the line.
    QByteArray line = ResultMark;
    for (double figure : figures)
        line += ' ' + QByteArray::number(figure, 'f', 6);
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

std::optional<QList<double>> BenchChild::run(const QStringList& args, int timeoutMs)
{
    QProcess child;
    // Messages on standard error go straight through to the parent's, which leaves standard output
    // for the figures.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--one")} + args);
    // The wait also fails when the child never started. A child still running is killed and given
    // five seconds to go, so it doesn't outlive the call.
    if (!child.waitForFinished(timeoutMs) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished(5000);
        return std::nullopt;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Other output of the child is passed over; the first marked line counts.
        if (fields.value(0) != ResultMark)
            continue;
        QList<double> figures;
        for (qsizetype i = 1; i < fields.size(); ++i)
            figures << fields.at(i).toDouble();
        return figures;
    }
    return std::nullopt;
}

std::optional<QList<double>> BenchChild::medians(const QStringList& args, int runs, int timeoutMs)
{
    QList<QList<double>> columns;
    for (int i = 0; i < runs; ++i) {
        const std::optional<QList<double>> figures = run(args, timeoutMs);
        if (!figures)
            return std::nullopt;
        // Makes the columns on the first run; later runs with as many figures keep what is there.
        columns.resize(figures->size());
        for (qsizetype c = 0; c < figures->size(); ++c)
            columns[c] << figures->at(c);
    }
    QList<double> out;
    for (const QList<double>& column : std::as_const(columns))
        out << BenchReport::median(column);
    return out;
}

// --list prints a line per measurement: MEASUREMENT, its arguments joined
// by spaces, its figures' names joined by "|", and "countable" or
// "uncountable", apart by tabs.
std::optional<int> BenchChild::serve(const QList<Measurement>& measurements, const Measure& measure)
{
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--list")) {
        for (const Measurement& m : measurements) {
            std::printf("%s\t%s\t%s\t%s\n", MeasurementMark.constData(), qPrintable(m.args.join(u' ')),
                        qPrintable(m.figures.join(u'|')), m.countable ? "countable" : "uncountable");
        }
        std::fflush(stdout);
        return 0;
    }
    if (args.value(1) != QLatin1String("--one"))
        return std::nullopt;
    const std::optional<QList<double>> figures = measure(args.mid(2));
    if (!figures)
        return 1;
    report(*figures);
    return 0;
}

void BenchChild::startCounting()
{
#ifdef VELKORO_CALLGRIND
    // Zeroed before counting starts, so nothing from the setup is included.
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
#endif
}

void BenchChild::stopCounting()
{
#ifdef VELKORO_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
#endif
}

int BenchChild::exec(int argc, char** argv, const QList<Measurement>& measurements, const Measure& measure,
                     int defaultRuns, const std::function<int(int runs)>& summary)
{
    const BenchHome home;
    QApplication app(argc, argv);
    BenchHome::nameApplication();
    if (const std::optional<int> served = serve(measurements, measure))
        return *served;
    // An argument that is no number reads as 0 and is raised to one run.
    return summary(argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : defaultRuns);
}
