#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, a closed
// terminal) into a Qt signal on the GUI thread, so the program can end as
// its Quit action does: the window goes, and with it the QUIT to the server.
// One instance at a time; the signals' previous handlers come back when it
// is destroyed.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void onSignalByte();

    QSocketNotifier* notifier = nullptr;
};
