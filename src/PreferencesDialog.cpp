/*
 * Makes the main window the dialog's parent, so Qt deletes both together.
 */
#include "PreferencesDialog.h"

#include "MainWindow.h"

PreferencesDialog::PreferencesDialog(MainWindow* mainWindow)
    : QDialog(mainWindow)
    , m_main(mainWindow)
{
}
