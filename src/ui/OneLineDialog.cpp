/*
 * Builds a themed modal prompt around one line edit. The constructor lays out label, field and
 * buttons from the given texts and routes Return, OK and Cancel to QDialog's accept or reject;
 * ask() then runs the loop and turns that result into an optional string.
 */
#include "OneLineDialog.h"

#include "DialogButtons.h"
#include "ThemeManager.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OneLineDialog::OneLineDialog(QWidget* parent, const QString& theme, const Texts& texts)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(texts.title);
    setMinimumWidth(texts.minimumWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto* label = new QLabel(texts.label, this);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(ThemeManager::palette(theme).textColor));
    layout->addWidget(label);

    field = new QLineEdit(texts.initialText, this);
    field->setPlaceholderText(texts.placeholder);
    field->setStyleSheet(ThemeManager::lineEditStyleSheet(theme));
    field->selectAll(); // the prefilled answer gives way to what is typed
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(texts.okText);
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("connectButton"));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    DialogButtons::style(buttons);
    // In Qt a widget's own sheet wins over one inherited from its parent, so the label, field and
    // buttons keep these rules when the dialog's sheet is set at the end.
    buttons->setStyleSheet(ThemeManager::buttonStyleSheet(theme));
    layout->addWidget(buttons);

    connect(field, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setStyleSheet(ThemeManager::dialogStyleSheet(theme));
}

std::optional<QString> OneLineDialog::ask()
{
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Not trimmed or checked: OK on an empty field gives an optional holding an empty string,
    // which callers must tell apart from the nullopt of a cancel.
    return field->text();
}
