#include "HeapTrimmer.h"

#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Long enough for the layout and painting that follow a big change.
constexpr int TrimDelayMs = 100;

void trimHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

HeapTrimmer::HeapTrimmer(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(TrimDelayMs);
    connect(m_timer, &QTimer::timeout, this, trimHeap);
}

void HeapTrimmer::schedule()
{
    m_timer->start();
}
