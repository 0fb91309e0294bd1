/*
 * Locks the default keyring over the session bus on construction and unlocks it on destruction,
 * with blocking calls of at most 10 seconds each. In between, the object can take the prompter's
 * bus name and collect the requests sent to it until dismissPrompt answers them with an error. An
 * empty m_collection means that no keyring was found, and m_error keeps the last failure. To hold
 * a prompt, call holdPrompt before the access that asks for it.
 */
#include "LockedKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <utility>

namespace {

const QString SecretService = QStringLiteral("org.freedesktop.secrets");
const QString ServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString PrompterName = QStringLiteral("org.gnome.keyring.SystemPrompter");
// The password scripts/test-env creates the login keyring with.
const QByteArray KeyringPassword = QByteArrayLiteral("velkoro-test");

// A secret as the Secret Service carries it: (session, parameters, value, content type).
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields is the wire order and gives the D-Bus signature (oayays); the reading
// operator below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// A failed call comes back as a message of another type than ReplyMessage, so callers check the
// type before they use the arguments.
QDBusMessage callService(const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SecretService, ServicePath, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

} // namespace

Q_DECLARE_METATYPE(Secret)

LockedKeyring::LockedKeyring()
{
    const QDBusMessage alias = callService(ServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    // Returning here leaves m_collection empty, so isLocked says false and the destructor does not
    // try to unlock.
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty()) {
        m_error = QStringLiteral("no default keyring: %1").arg(alias.errorMessage());
        return;
    }
    m_collection = alias.arguments().first().value<QDBusObjectPath>().path();
    const QDBusMessage locked = callService(
        ServiceInterface, QStringLiteral("Lock"),
        {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(m_collection)})});
    // A reply to Lock does not prove that the keyring is locked now, so the state is read back as
    // well.
    if (locked.type() != QDBusMessage::ReplyMessage)
        m_error = QStringLiteral("Lock failed: %1").arg(locked.errorMessage());
    else if (!isLocked())
        m_error = QStringLiteral("the keyring did not lock");
}

LockedKeyring::~LockedKeyring()
{
    // Held requests are answered first, so that none is left without a reply when the object goes.
    dismissPrompt();
    if (!m_collection.isEmpty())
        unlock();
}

// False also stands for no keyring and for a failed read of the property.
bool LockedKeyring::isLocked() const
{
    if (m_collection.isEmpty())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(SecretService, m_collection,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    return reply.isValid() && reply.value().variant().toBool();
}

bool LockedKeyring::holdPrompt()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // SubPath at the root brings calls to every path below it to handleMessage. The object is
    // registered before the name, so a request sent as soon as the name appears finds its handler.
    m_holding = bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath)
        && bus.registerService(PrompterName);
    if (!m_holding)
        m_error = QStringLiteral("could not stand in for the prompter");
    return m_holding;
}

void LockedKeyring::dismissPrompt()
{
    if (!m_holding)
        return;
    // Cleared first, which makes a second call, such as the destructor's after a test's own, do
    // nothing.
    m_holding = false;
    // The exchange empties m_held before the replies go out, so each request is answered once.
    for (const QDBusMessage& request : std::exchange(m_held, {}))
        QDBusConnection::sessionBus().send(request.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("dismissed")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(PrompterName);
    bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
}

// Through gnome-keyring's own interface, which takes the password without a prompt.
bool LockedKeyring::unlock()
{
    // The type has to be known to QtDBus before a Secret is put into a call; registering it again
    // on a later unlock does no harm.
    qDBusRegisterMetaType<Secret>();
    const QDBusMessage session = callService(ServiceInterface, QStringLiteral("OpenSession"),
                                             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() < 2) {
        m_error = QStringLiteral("OpenSession failed: %1").arg(session.errorMessage());
        return false;
    }
    // OpenSession replies with its output and then the session's path, hence index 1 and the check
    // for two arguments above.
    const Secret master{session.arguments().at(1).value<QDBusObjectPath>(), QByteArray(), KeyringPassword,
                        QStringLiteral("text/plain")};
    const QDBusMessage unlocked = callService(
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"),
        {QVariant::fromValue(QDBusObjectPath(m_collection)), QVariant::fromValue(master)});
    if (unlocked.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("UnlockWithMasterPassword failed: %1").arg(unlocked.errorMessage());
        return false;
    }
    // As after Lock, the property decides and not the reply alone.
    return !isLocked();
}

QString LockedKeyring::introspect(const QString&) const
{
    return {};
}

bool LockedKeyring::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // Counts whatever method is called. The count is not reset, so promptShown stays true after
    // the prompt is dismissed.
    ++m_promptRequests;
    // Keeps QtDBus from replying by itself when this returns; the caller goes on waiting until
    // dismissPrompt sends the error.
    message.setDelayedReply(true);
    m_held.append(message);
    return true;
}
