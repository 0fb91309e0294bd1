#include "MainWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QIcon>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>

namespace {

constexpr int DesktopQueryTimeoutMs = 1000;

// The first value a session-bus service answers; invalid without an answer.
QVariant askSessionBus(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, DesktopQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().constFirst();
}

// Qt gives tray messages to the desktop's notification service when a
// StatusNotifierWatcher has a host (the check QSystemTrayIcon makes), and
// passes the text on as it is; that service reads the body as markup when it
// says "body-markup", and one that does not answer is taken to, as nearly
// all do. Elsewhere Qt shows the message as plain text.
bool trayMessageBodyIsMarkup()
{
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QVariant hostRegistered =
        askSessionBus(watcher, QStringLiteral("/StatusNotifierWatcher"),
                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {watcher, QStringLiteral("IsStatusNotifierHostRegistered")});
    if (!hostRegistered.value<QDBusVariant>().variant().toBool())
        return false;

    const QVariant capabilities =
        askSessionBus(QStringLiteral("org.freedesktop.Notifications"),
                      QStringLiteral("/org/freedesktop/Notifications"),
                      QStringLiteral("org.freedesktop.Notifications"),
                      QStringLiteral("GetCapabilities"));
    return !capabilities.isValid()
           || capabilities.toStringList().contains(QStringLiteral("body-markup"));
}

} // namespace

void MainWindow::initSystemTray()
{
    const QIcon icon(QStringLiteral(":/icons/app_icon"));
    QApplication::setWindowIcon(icon);

    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;

    trayIcon = new QSystemTrayIcon(this);
    trayBodyIsMarkup = trayMessageBodyIsMarkup();
    trayIcon->setIcon(icon);
    trayIcon->setToolTip(QStringLiteral("Velkoro"));
    trayIcon->show();

    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    restoreFromTray(true);
            });

    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("Show Velkoro")), &QAction::triggered, this,
            [this] { restoreFromTray(false); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Quit")), &QAction::triggered, qApp,
            &QCoreApplication::quit);
    trayIcon->setContextMenu(menu);
}

void MainWindow::restoreFromTray(bool onlyWhenMinimized)
{
    if (!onlyWhenMinimized || isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::showNotification(const QString& title, const QString& message)
{
    if (trayIcon && QSystemTrayIcon::supportsMessages()) {
        // Other people's text: a "<" in it must not become markup.
        const QString body = trayBodyIsMarkup ? message.toHtmlEscaped() : message;
        trayIcon->showMessage(title, body, QSystemTrayIcon::Information, 5000);
        return;
    }
    if (!isActiveWindow())
        statusBar()->showMessage(title + QStringLiteral(": ") + message, 5000);
}
