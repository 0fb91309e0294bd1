/*
 * Takes the secrets service name on the session bus and answers each call to it with an error,
 * never with a result. While the mode is Hold, handleMessage collects calls in m_held; answerWith
 * changes the mode and replies to those collected.
 */
#include "FakeSecretService.h"

#include <QDBusConnection>

#include <utility>

namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.secrets");

} // namespace

FakeSecretService::FakeSecretService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object comes first, so that it is in place once callers can see the name; if it fails,
    // the name is not requested.
    m_registered = bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath)
        && bus.registerService(ServiceName);
}

FakeSecretService::~FakeSecretService()
{
    // Nothing is left waiting on a service that is gone.
    if (m_answer == Answer::Hold)
        answerWith(Answer::NoReply);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(ServiceName);
    bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
}

void FakeSecretService::answerWith(Answer answer)
{
    // Set before the held calls are answered, because answer() chooses the error by it.
    m_answer = answer;
    if (answer == Answer::Hold)
        return;
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage& call : held)
        this->answer(call);
}

QString FakeSecretService::introspect(const QString&) const
{
    return {};
}

bool FakeSecretService::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    ++m_calls;
    // Keeps Qt from replying by itself; returning true below marks the call as handled.
    message.setDelayedReply(true);
    if (m_answer == Answer::Hold)
        m_held.append(message);
    else
        answer(message);
    return true;
}

void FakeSecretService::answer(const QDBusMessage& call) const
{
    const QDBusMessage reply = m_answer == Answer::Refuse
        ? call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                QStringLiteral("Not allowed to use the keyring"))
        : call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                QStringLiteral("Did not receive a reply"));
    QDBusConnection::sessionBus().send(reply);
}
