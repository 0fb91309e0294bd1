/*
 * Defines the preference, theme, font and background methods with empty bodies.
 */
#include "MainWindow.h"

void MainWindow::loadPreferences()
{
}

void MainWindow::applyTheme(const QString&)
{
}

void MainWindow::applyChatFont()
{
}

void MainWindow::applyChatBackground()
{
}

void MainWindow::openPreferencesWindow()
{
}
