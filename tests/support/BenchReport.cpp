/*
 * Condenses repeated measurements into one figure and words the outcome.
 */
#include "BenchReport.h"

#include <algorithm>

double BenchReport::median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle: {1, 2, 3, 4} gives 3.
    return values.at(values.size() / 2);
}

const char* BenchReport::verdict(bool met)
{
    return met ? "met" : "NOT met";
}
