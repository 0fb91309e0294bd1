/*
 * Picks medians, words the verdicts on goals and turns them into the exit status.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cstdio>

double BenchReport::median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper middle: 1, 2, 3, 4 gives 3.
    return values.at(values.size() / 2);
}

const char* BenchReport::verdict(bool met)
{
    return met ? "met" : "NOT met";
}

const char* BenchReport::goal(bool met)
{
    m_allMet = m_allMet && met;
    return verdict(met);
}

int BenchReport::finish() const
{
    std::printf("%s\n", m_allMet ? "goals met" : "goals NOT met");
    std::fflush(stdout);
    return m_allMet ? 0 : 1;
}
