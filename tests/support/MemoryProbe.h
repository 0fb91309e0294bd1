#pragma once

#include <QtGlobal>

// Resident memory of this process as the kernel counts it, in KiB.
class MemoryProbe
{
public:
    static qint64 residentKiB();
    // The highest resident figure since the last resetPeak().
    static qint64 peakKiB();
    // Starts a new peak from the current figure; false when the kernel refuses.
    static bool resetPeak();
};
