#pragma once

// The tray and notification services of a desktop, on the test's private
// session bus, for a platform that has none:
//  - org.kde.StatusNotifierWatcher with a host registered, which makes Qt's
//    tray icon available (on the xcb platform) and sends its messages to
//  - org.freedesktop.Notifications, which records every Notify call.
//
//   FakeTrayHost host;                       // before the first tray icon:
//   QVERIFY(host.start());                   // Qt asks once per process
//   ... QSystemTrayIcon::showMessage(...) ...
//   QVERIFY(host.waitForNotifications(1));
//   QCOMPARE(host.notifications().first().body, ...);
//
// The services answer from a thread of their own: Qt calls them with
// blocking calls from the GUI thread.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class FakeTrayHost : public QObject
{
    Q_OBJECT

public:
    struct Notification
    {
        QString appName;
        QString summary;
        QString body;
        int timeoutMs = 0;
    };

    explicit FakeTrayHost(QObject* parent = nullptr);
    ~FakeTrayHost() override;

    // Takes the two service names on the session bus; false when it cannot.
    bool start();
    // What GetCapabilities answers; "body-markup" and "actions" at first.
    void setCapabilities(const QStringList& capabilities);

    QList<Notification> notifications() const;
    void clearNotifications();
    bool waitForNotifications(int count, int timeoutMs = 5000) const;
    // Services that registered a StatusNotifierItem.
    QStringList registeredItems() const;

    // Called by the services, on their thread.
    QStringList capabilities() const;
    void recordNotification(const Notification& notification);
    void recordItem(const QString& service);

private:
    mutable QMutex m_mutex;
    QStringList m_capabilities;
    QList<Notification> m_notifications;
    QStringList m_items;
    QThread m_thread;
    QString m_connectionName;
    QObject* m_servicesRoot; // parent of the services, on m_thread
};
