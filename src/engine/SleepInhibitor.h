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

    void inhibit();
    void release();
    bool isHeld() const;

private:
    void onInhibitReply(quint64 request, const QDBusUnixFileDescriptor& fd);

    QDBusUnixFileDescriptor lock;
    quint64 currentRequest = 0; // replies to older requests are dropped
    bool wanted = false;
};
