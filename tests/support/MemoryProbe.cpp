/*
 * Takes the resident and peak figures from /proc/self/status and the heap figure from glibc's
 * mallinfo2(), reading afresh on each call, so two calls can be compared directly.
 */
#include "MemoryProbe.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace {

qint64 statusFieldKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The colon stops a longer field name from matching. From "VmRSS:   1234 kB" the rest is
        // trimmed to "1234 kB", and its first word gives 1234.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 MemoryProbe::residentKiB()
{
    return statusFieldKiB("VmRSS");
}

qint64 MemoryProbe::heapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

qint64 MemoryProbe::peakKiB()
{
    return statusFieldKiB("VmHWM");
}

bool MemoryProbe::resetPeak()
{
    // Writing 5 to clear_refs resets the high-water mark to the current size.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}
