#include "MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>

void MainWindow::initSystemTray()
{
    const QIcon icon(QStringLiteral(":/icons/app_icon"));
    QApplication::setWindowIcon(icon);

    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;

    trayIcon = new QSystemTrayIcon(this);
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
        trayIcon->showMessage(title, message, QSystemTrayIcon::Information, 5000);
        return;
    }
    if (!isActiveWindow())
        statusBar()->showMessage(title + QStringLiteral(": ") + message, 5000);
}
