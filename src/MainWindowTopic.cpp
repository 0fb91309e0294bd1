/*
 * Defines the topic label, button and editing methods with empty bodies.
 */
#include "MainWindow.h"

void MainWindow::updateTopicLabel(const QString&)
{
}

void MainWindow::updateTopicEditButton(const QString&)
{
}

void MainWindow::editTopic(const QString&)
{
}
