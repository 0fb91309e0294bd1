#pragma once

// What a person does with the mouse and keyboard, for tests and benchmarks:
// menu entries found by their text and picked, rows double-clicked or
// right-clicked, text typed key by key.

#include <QPoint>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMainWindow;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A menu-bar entry by its text, e.g. "Channel &List"; null when none.
QAction* menuAction(QMainWindow* window, const QString& text);
// Triggers the menu-bar entry as a click on it does; false (with a warning)
// when there is none.
bool triggerMenuAction(QMainWindow* window, const QString& text);
// An entry of menu by its text; null when none.
QAction* menuEntry(const QMenu* menu, const QString& text);
// Texts of a menu's entries, separators as "-".
QStringList menuTexts(const QMenu* menu);
// Picks the entry as a person does (highlight, Return), or dismisses the
// menu with Escape when text is empty or names no entry.
void chooseFromMenu(QMenu* menu, const QString& text);

// The centre of a row, in the view's viewport.
QPoint centreOf(const QListWidget* list, const QListWidgetItem* item);
QPoint centreOf(const QTreeWidget* tree, const QTreeWidgetItem* item);
// A click and then a double click at a point of the view, as a mouse sends them.
void doubleClickAt(QAbstractItemView* view, const QPoint& at);
// A right click at a point of the view: the context menu event a mouse sends.
void contextMenuAt(QAbstractItemView* view, const QPoint& at);

// Key by key; characters beyond ASCII arrive as a keyboard layout would send them.
void typeKeys(QWidget* widget, const QString& text);
// Clears a line edit and types text into it.
void typeInto(QLineEdit* edit, const QString& text);
// Puts text on the clipboard and pastes it into widget with Ctrl+V.
void pasteInto(QWidget* widget, const QString& text);
