/*
 * Defines the menu bar setup and channel list action with empty bodies.
 */
#include "MainWindow.h"

void MainWindow::setupMenuBar()
{
}

void MainWindow::onChannelListTriggered()
{
}
