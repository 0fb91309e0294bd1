/*
 * Gives dialog buttons the object names that the theme's style sheets select by, and strips their
 * icons. The style() overloads build on each other: message box to dialog, dialog to each button
 * box in it. exec(), askColor(), warning() and information() style a dialog first and then run it
 * modally.
 */
#include "DialogButtons.h"

#include "ThemeManager.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace {

QString roleName(QDialogButtonBox::ButtonRole role)
{
    switch (role) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::YesRole:
    case QDialogButtonBox::ApplyRole:
        return QStringLiteral("connectButton");
    case QDialogButtonBox::RejectRole:
    case QDialogButtonBox::NoRole:
        return QStringLiteral("cancelButton");
    // Roles such as Help, Reset or Destructive end up here.
    default:
        return QStringLiteral("secondaryButton");
    }
}

void showBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
             const QString& theme)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    DialogButtons::style(box, theme);
    // Blocks until the user answers, so the box can live on the stack.
    box.exec();
}

} // namespace

void DialogButtons::style(QDialogButtonBox* box)
{
    if (!box)
        return;
    for (QAbstractButton* button : box->buttons()) {
        // Icons go from named buttons too; only the naming below is skipped for them.
        button->setIcon(QIcon());
        if (!button->objectName().isEmpty())
            continue;
        button->setObjectName(roleName(box->buttonRole(button)));
        // A button polished already (Qt's own dialogs polish theirs as they
        // are built) takes its sheet's rules for the new name only anew.
        if (button->testAttribute(Qt::WA_WState_Polished)) {
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
}

void DialogButtons::style(QDialog& dialog)
{
    // The search is recursive, so boxes nested inside other widgets are found as well.
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        style(box);
}

void DialogButtons::style(QMessageBox& box, const QString& theme)
{
    style(static_cast<QDialog&>(box));
    if (box.styleSheet().isEmpty())
        box.setStyleSheet(ThemeManager::messageBoxStyleSheet(theme));
}

int DialogButtons::exec(QDialog& dialog)
{
    style(dialog);
    return dialog.exec();
}

QColor DialogButtons::askColor(const QColor& initial, QWidget* parent, const QString& title)
{
    QColorDialog dialog(initial, parent);
    dialog.setWindowTitle(title);
    // An invalid QColor stands for cancelling, so callers test isValid().
    return exec(dialog) == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

void DialogButtons::warning(QWidget* parent, const QString& title, const QString& text, const QString& theme)
{
    showBox(QMessageBox::Warning, parent, title, text, theme);
}

void DialogButtons::information(QWidget* parent, const QString& title, const QString& text, const QString& theme)
{
    showBox(QMessageBox::Information, parent, title, text, theme);
}
