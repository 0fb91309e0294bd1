/*
 * Defines the About and Help dialog methods with empty bodies.
 */
#include "MainWindow.h"

void MainWindow::showAboutDialog()
{
}

void MainWindow::showHelpDialog()
{
}
