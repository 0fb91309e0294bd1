#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

// Keeps the machine from idling into sleep through the login manager on the
// system bus (org.freedesktop.login1 Manager.Inhibit). The lock is the
// descriptor the manager returns; closing it releases the lock. When the
// service is absent or refuses, nothing happens and nothing is reported.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit SleepInhibitor(QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Either may be called again: a second inhibit keeps the one request,
    // a second release does nothing.
    void inhibit();
    void release();

private:
    void onInhibitReply(quint64 request, const QDBusUnixFileDescriptor& fd);

    QDBusUnixFileDescriptor lock;
    quint64 currentRequest = 0; // replies to older requests are dropped
    bool wanted = false; // inhibited and not released since; the lock may still be on its way
};
