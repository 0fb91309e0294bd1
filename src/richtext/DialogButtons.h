#pragma once

#include <QColor>
#include <QString>

class QDialog;
class QDialogButtonBox;
class QMessageBox;
class QWidget;

// One look for the buttons of every dialog and message box: no stock icons
// (the style would give OK a tick and Cancel a cross), the confirming button
// "connectButton", the dismissing one "cancelButton", any other
// "secondaryButton". Buttons named already keep their names.
class DialogButtons
{
public:
    DialogButtons() = delete;

    static void style(QDialogButtonBox* box);
    // Every button box of a dialog, Qt's own dialogs too.
    static void style(QDialog& dialog);
    // A message box's buttons; a box without a sheet of its own also gets
    // the theme's message box sheet.
    static void style(QMessageBox& box, const QString& theme);

    // Runs a dialog, Qt's own ones too, with its button boxes styled.
    static int exec(QDialog& dialog);
    // QColorDialog::getColor in that look: the colour, invalid when cancelled.
    static QColor askColor(const QColor& initial, QWidget* parent, const QString& title);

    // QMessageBox::warning and ::information in that look, with one OK.
    static void warning(QWidget* parent, const QString& title, const QString& text,
                        const QString& theme = QString());
    static void information(QWidget* parent, const QString& title, const QString& text,
                            const QString& theme = QString());
};
