/*
 * Drives Qt widgets in tests with synthetic input and looks up menu entries by their text. The
 * lookups feed the actions: a menu-bar search goes menu by menu through menuEntry(), and choosing
 * from a menu uses that same match. Row centres are viewport coordinates, which is what the click
 * and context menu helpers expect. Text entry ends in key events sent straight to the widget.
 */
#include "Gestures.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>

QAction* menuAction(QMainWindow* window, const QString& text)
{
    // The search is recursive, so submenus count too; the first match wins.
    for (const QMenu* menu : window->menuBar()->findChildren<QMenu*>())
        if (QAction* action = menuEntry(menu, text))
            return action;
    return nullptr;
}

bool triggerMenuAction(QMainWindow* window, const QString& text)
{
    QAction* action = menuAction(window, text);
    if (!action) {
        qWarning() << "no menu entry" << text;
        return false;
    }
    action->trigger();
    return true;
}

QAction* menuEntry(const QMenu* menu, const QString& text)
{
    // The whole text must match, mnemonic ampersand included.
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

void chooseFromMenu(QMenu* menu, const QString& text)
{
    QAction* entry = text.isEmpty() ? nullptr : menuEntry(menu, text);
    if (!entry) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
    }
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Return);
}

QPoint centreOf(const QListWidget* list, const QListWidgetItem* item)
{
    return list->visualItemRect(item).center();
}

QPoint centreOf(const QTreeWidget* tree, const QTreeWidgetItem* item)
{
    return tree->visualItemRect(item).center();
}

void doubleClickAt(QAbstractItemView* view, const QPoint& at)
{
    // Item views get their mouse events on the viewport, not on the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void contextMenuAt(QAbstractItemView* view, const QPoint& at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
}

void typeKeys(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, char(ch.unicode()));
            continue;
        }
        // A character beyond the BMP arrives as one key, both halves together.
        const qsizetype length = ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        // A surrogate pair uses two indexes: at i = 1 with length 2, this moves to 2 and the
        // loop's ++i to 3.
        i += length - 1;
    }
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // With everything selected, one Backspace empties the field through its normal editing path.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeKeys(edit, text);
}

void pasteInto(QWidget* widget, const QString& text)
{
    // This replaces whatever the clipboard held, and it is not restored.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}
