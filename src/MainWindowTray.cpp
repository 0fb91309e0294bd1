/*
 * Defines the tray setup, notification and restore methods with empty bodies.
 */
#include "MainWindow.h"

void MainWindow::initSystemTray()
{
}

void MainWindow::showNotification(const QString&, const QString&)
{
}

void MainWindow::restoreFromTray(bool)
{
}
