/*
 * Looks up the process that owns the secrets service on the session bus, stops it on construction
 * and continues it on resume() or destruction. A step that fails leaves its reason in m_error and
 * m_pid at 0, and resume() then signals nobody.
 */
#include "StoppedKeyring.h"

#include "KeyringAnswer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>

#include <csignal>

namespace {

const QString SecretService = QStringLiteral("org.freedesktop.secrets");

} // namespace

StoppedKeyring::StoppedKeyring()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) {
        m_error = QStringLiteral("no session bus");
        return;
    }
    const QDBusReply<uint> owner = bus->servicePid(SecretService);
    if (!owner.isValid() || owner.value() == 0) {
        m_error = QStringLiteral("nobody owns %1 on the session bus").arg(SecretService);
        return;
    }
    const auto pid = static_cast<pid_t>(owner.value());
    if (::kill(pid, SIGSTOP) != 0) {
        m_error = QStringLiteral("SIGSTOP to %1 failed").arg(pid);
        return;
    }
    m_pid = pid;
}

StoppedKeyring::~StoppedKeyring()
{
    resume();
}

void StoppedKeyring::resume()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGCONT);
    // Zero marks the daemon as let go, so the destructor after an explicit resume() sends no
    // second signal.
    m_pid = 0;
}

bool StoppedKeyring::waitUntilAnswering(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each read is given the time left, not the full timeout.
        if (!KeyringAnswer::read(QStringLiteral("keyring-probe_1"), int(deadline.remainingTime())).failed())
            return true;
        QTest::qWait(100);
    }
    return false;
}
