/*
 * Asks the login manager for an idle lock and holds the descriptor it returns until release.
 * inhibit numbers each request and sends it without waiting; onInhibitReply keeps the descriptor
 * only if that number is still current. release raises the number too, so a reply still on its way
 * is not kept.
 */
#include "SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString Interface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int CallTimeoutMs = 5000;

} // namespace

SleepInhibitor::SleepInhibitor(QObject* parent)
    : QObject(parent)
{
}

SleepInhibitor::~SleepInhibitor() = default;

// Asynchronous, so a slow or missing login manager never stalls the GUI.
void SleepInhibitor::inhibit()
{
    if (wanted)
        return;
    wanted = true;
    const quint64 request = ++currentRequest;

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Velkoro")
         << QStringLiteral("Connected to an IRC server") << QStringLiteral("block");
    // As a child of this object the watcher dies with it, and its handler can no longer run on a
    // destroyed inhibitor.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                // An error reply stores nothing, yet wanted stays true, so inhibit asks again only
                // after a release.
                if (reply.isValid())
                    onInhibitReply(request, reply.value());
                finished->deleteLater();
            });
}

void SleepInhibitor::release()
{
    wanted = false;
    ++currentRequest;
    lock = QDBusUnixFileDescriptor(); // closing our descriptor ends the lock
}

void SleepInhibitor::onInhibitReply(quint64 request, const QDBusUnixFileDescriptor& fd)
{
    // A reply that arrives after release (or for an older request) is let go.
    if (request != currentRequest || !wanted)
        return;
    lock = fd;
}
