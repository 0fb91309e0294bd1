/*
 * Defines message appending and tab highlighting with empty bodies.
 */
#include "MainWindow.h"

void MainWindow::appendMessageToTab(const QString&, const QString&, const QString&, bool)
{
}

void MainWindow::highlightTab(const QString&)
{
}
