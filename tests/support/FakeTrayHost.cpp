/*
 * Puts notification and tray watcher objects on the session bus and records the calls made to
 * them. Both objects live on a worker thread and pass each call to the host object, whose lists
 * and capabilities are guarded by one mutex; the test thread reads copies of them. start exports
 * the objects before it claims the service names, and the destructor withdraws both before it ends
 * the thread.
 */
#include "FakeTrayHost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QVariantMap>

namespace {

const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    FakeNotifications(FakeTrayHost* host, QObject* parent) : QObject(parent), m_host(host) {}

public slots:
    // QtDBus builds the exported interface from the slot names and parameter types, so changing
    // either changes what callers on the bus see.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeoutMs)
    {
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        m_host->recordNotification({appName, summary, body, timeoutMs});
        // Two calls with replacesId 0 get ids 1 and 2; a later call with replacesId 1 gets 1 back.
        // A replacement is still recorded as a further entry and leaves the earlier one in the
        // list.
        return replacesId ? replacesId : ++m_lastId;
    }
    QStringList GetCapabilities() const { return m_host->capabilities(); }
    // QtDBus sends non-const reference parameters as extra return values, after the returned
    // string.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) const
    {
        vendor = QStringLiteral("Velkoro tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake-notifications");
    }
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

private:
    FakeTrayHost* m_host;
    uint m_lastId = 0;
};

class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    FakeWatcher(FakeTrayHost* host, QObject* parent) : QObject(parent), m_host(host) {}

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return m_host->registeredItems(); }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        // Recorded before the signal, so a listener that reads the item list finds the new one.
        // Registering the same service twice stores it twice.
        m_host->recordItem(service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString& service) { Q_UNUSED(service); }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    FakeTrayHost* m_host;
};

} // namespace

FakeTrayHost::FakeTrayHost(QObject* parent)
    : QObject(parent)
    , m_capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}
    , m_connectionName(QStringLiteral("velkoro-fake-tray-host"))
    , m_servicesRoot(new QObject)
{
    m_thread.setObjectName(QStringLiteral("FakeTrayHost"));
    // The root has no parent because Qt cannot move an object with a parent to another thread.
    m_servicesRoot->moveToThread(&m_thread);
    // start hands work to this thread with a blocking call, so its event loop has to be running by
    // then.
    m_thread.start();
}

FakeTrayHost::~FakeTrayHost()
{
    // Looks up the connection by name; when start was not called or failed to connect, there is
    // nothing to withdraw.
    QDBusConnection bus(m_connectionName);
    if (bus.isConnected()) {
        bus.unregisterObject(NotificationsPath);
        bus.unregisterObject(WatcherPath);
        bus.unregisterService(NotificationsService);
        bus.unregisterService(WatcherService);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_servicesRoot->deleteLater(); // with the services; the thread does it as it ends
    m_thread.quit();
    // Waiting here keeps the mutex and the lists alive until the services, which hold a plain
    // pointer to this object, are gone.
    m_thread.wait();
}

bool FakeTrayHost::start()
{
    // A connection of its own, read on QtDBus's thread; the calls it receives
    // are delivered on the thread of the object called, so the services are
    // made and exported there.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;

    bool exported = false;
    // The lambda may use locals by reference because this call blocks until it has run. Calling
    // start on the worker thread itself would deadlock.
    QMetaObject::invokeMethod(m_servicesRoot, [&] {
        auto* notifications = new FakeNotifications(this, m_servicesRoot);
        auto* watcher = new FakeWatcher(this, m_servicesRoot);
        const auto what = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                          | QDBusConnection::ExportAllProperties;
        exported = bus.registerObject(NotificationsPath, notifications, what)
                   && bus.registerObject(WatcherPath, watcher, what);
    }, Qt::BlockingQueuedConnection);
    // The names come last, so a caller that sees a name also finds its object. A name owned by
    // another process makes this false.
    return exported && bus.registerService(NotificationsService) && bus.registerService(WatcherService);
}

void FakeTrayHost::setCapabilities(const QStringList& capabilities)
{
    QMutexLocker lock(&m_mutex);
    m_capabilities = capabilities;
}

QStringList FakeTrayHost::capabilities() const
{
    QMutexLocker lock(&m_mutex);
    return m_capabilities;
}

QList<FakeTrayHost::Notification> FakeTrayHost::notifications() const
{
    QMutexLocker lock(&m_mutex);
    return m_notifications;
}

void FakeTrayHost::clearNotifications()
{
    QMutexLocker lock(&m_mutex);
    m_notifications.clear();
}

bool FakeTrayHost::waitForNotifications(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Each check locks just long enough to copy the list, so the services can go on recording. The
    // count is tested before the deadline, so a timeout of 0 still succeeds when enough have
    // arrived.
    while (notifications().size() < count) {
        if (deadline.hasExpired())
            return false;
        // Keeps this thread's own events moving, since the code under test may need them to send
        // its notification; the short sleep avoids a busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QStringList FakeTrayHost::registeredItems() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

void FakeTrayHost::recordNotification(const Notification& notification)
{
    QMutexLocker lock(&m_mutex);
    m_notifications.append(notification);
}

void FakeTrayHost::recordItem(const QString& service)
{
    QMutexLocker lock(&m_mutex);
    m_items.append(service);
}

#include "FakeTrayHost.moc"
