#pragma once

#include <QList>
#include <QStringList>

#include <optional>

// One measurement of a benchmark in a process of its own, so that its
// memory figures are its own: the benchmark runs itself again as a child
// with arguments that name the measurement, and the child reports its
// figures back on its standard output.
class BenchChild
{
public:
    // In the child: hands the figures of its measurement to the parent.
    static void report(const QList<double>& figures);
    // In the parent: runs this program again with args and returns the
    // figures its child reported; nothing when the child failed, reported
    // nothing or ran out of time.
    static std::optional<QList<double>> run(const QStringList& args, int timeoutMs);
};
