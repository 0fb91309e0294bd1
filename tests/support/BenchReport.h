#pragma once

#include <QList>

// How a benchmark sums up its runs and holds its figures against their
// goals: each goal's verdict goes on the figure's line, and the benchmark
// ends with a line on all of them and fails when one was not met.
class BenchReport
{
public:
    static double median(QList<double> values);
    static const char* verdict(bool met);

    // Notes whether a goal was met; its verdict, for the figure's line.
    const char* goal(bool met);
    // Prints "goals met" or "goals NOT met"; the benchmark's exit status,
    // 0 when every goal noted was met.
    int finish() const;

private:
    bool m_allMet = true;
};
