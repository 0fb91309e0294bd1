/*
 * Defines the user list methods, most with empty bodies.
 */
#include "MainWindow.h"

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // QMainWindow lays out its own parts here, so the event has to be passed on.
    QMainWindow::resizeEvent(event);
}

void MainWindow::updateUserListVisibility(bool)
{
}

void MainWindow::adjustSplitterToRatio()
{
}

void MainWindow::addUserToList(const QString&, const QString&)
{
}

void MainWindow::removeUserFromList(const QString&, const QString&)
{
}

QString MainWindow::stripModePrefix(const QString& nick) const
{
    // The text comes back unchanged, whatever it begins with.
    return nick;
}

void MainWindow::showUserContextMenu(const QPoint&)
{
}

void MainWindow::onUserDoubleClicked(QListWidgetItem*)
{
}

void MainWindow::toggleEmojiPicker()
{
}
