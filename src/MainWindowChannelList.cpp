/*
 * Defines the channel list methods of MainWindow with empty bodies: they ignore their arguments,
 * and calling them leaves the window as it was.
 */
#include "MainWindow.h"

void MainWindow::createListTab()
{
}

void MainWindow::onListStart()
{
}

void MainWindow::onListChannel(const QString&, const QString&, const QString&)
{
}

void MainWindow::onListEnd()
{
}

void MainWindow::onListInfo(const QString&, int, int)
{
}

void MainWindow::onChannelListDoubleClicked(QTreeWidgetItem*, int)
{
}

void MainWindow::showChannelListContextMenu(const QPoint&)
{
}

void MainWindow::filterChannelList(const QString&)
{
}
