/*
 * Declares a dialog that remembers the main window it belongs to.
 */
#pragma once

#include <QDialog>

class MainWindow;

class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PreferencesDialog(MainWindow* mainWindow);

private:
    MainWindow* m_main = nullptr;
};
