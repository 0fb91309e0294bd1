#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

// A dialog that asks for one line of text, in the theme's dialog look: the
// away, nickname and Join Channel dialogs.
class OneLineDialog : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;
        int minimumWidth = 0;
        QString label;
        QString initialText;
        QString placeholder;
        QString okText;
    };

    OneLineDialog(QWidget* parent, const QString& theme, const Texts& texts);

    // Runs the dialog: the line as typed, or nothing when the user cancelled.
    std::optional<QString> ask();

private:
    QLineEdit* field = nullptr;
};
