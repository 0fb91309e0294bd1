#pragma once

#include <QtGlobal>

// Memory of this process: resident as the kernel counts it, and the heap
// in use as malloc counts it.
class MemoryProbe
{
public:
    // Resident memory, in KiB.
    static qint64 residentKiB();
    // Bytes handed out by malloc and not yet freed (the main arena and
    // malloc's own mappings: the GUI thread's allocations).
    static qint64 heapInUseBytes();
    // The highest resident figure since the last resetPeak().
    static qint64 peakKiB();
    // Starts a new peak from the current figure; false when the kernel refuses.
    static bool resetPeak();
};
