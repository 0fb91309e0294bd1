/*
 * Defines the tab methods; apart from the two that return a value, their bodies are empty.
 */
#include "MainWindow.h"

QWidget* MainWindow::createChannelTab(const QString&, bool)
{
    // Callers get no widget and must check before using the result.
    return nullptr;
}

void MainWindow::createServerTab()
{
}

MainWindow::TabInfo& MainWindow::openTab(const QString& name, bool)
{
    return tabs[name];
}

void MainWindow::onTabChanged(int)
{
}

void MainWindow::closeTab(int)
{
}

void MainWindow::closeCurrentTabUnlessServer()
{
}

void MainWindow::addCloseButtonToAllTabs()
{
}

void MainWindow::onTabContextMenu(const QPoint&)
{
}
