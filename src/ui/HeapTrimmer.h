#pragma once

#include <QObject>

class QTimer;

// Gives the heap's free memory back to the system a moment after much of it
// was freed (a channel list replaced, a long chat closed), once the event
// loop has done the work that follows such a change. malloc keeps what is
// freed for later use, so without this the resident memory of a session
// stays at its highest however much of it is free.
class HeapTrimmer : public QObject
{
    Q_OBJECT

public:
    explicit HeapTrimmer(QObject* parent);

    // Trims soon; calls in quick succession trim once.
    void schedule();

private:
    QTimer* m_timer;
};
