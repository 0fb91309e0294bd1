#pragma once

#include <QList>

// How a benchmark sums up its runs and holds a figure against its goal.
class BenchReport
{
public:
    static double median(QList<double> values);
    static const char* verdict(bool met);
};
