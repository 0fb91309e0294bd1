/*
 * Passes figures between the two processes as one text line, a mark followed by space-separated
 * numbers, which the parent picks out from anything else the child prints.
 */
#include "BenchChild.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

namespace {

const QByteArray ResultMark = "RESULT";

} // namespace

void BenchChild::report(const QList<double>& figures)
{
    QByteArray line = ResultMark;
    // Fixed notation with six decimals: 1.5 becomes "RESULT 1.500000".
    for (double figure : figures)
        line += ' ' + QByteArray::number(figure, 'f', 6);
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

std::optional<QList<double>> BenchChild::run(const QStringList& args, int timeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    // A child that could not start also ends up here, since waitForFinished() then returns false.
    if (!child.waitForFinished(timeoutMs) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished(5000);
        return std::nullopt;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Other output is skipped; the first marked line wins.
        if (fields.value(0) != ResultMark)
            continue;
        QList<double> figures;
        for (qsizetype i = 1; i < fields.size(); ++i)
            figures << fields.at(i).toDouble();
        return figures;
    }
    return std::nullopt;
}
