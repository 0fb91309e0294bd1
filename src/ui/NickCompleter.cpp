#include "NickCompleter.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

NickCompleter::NickCompleter(QObject* parent)
    : QCompleter(parent)
{
}

bool NickCompleter::eventFilter(QObject* watched, QEvent* event)
{
    // QCompleter hands Return on to the line, which sends it, and only then
    // takes the picked nick into the line. (popup() makes the popup on first
    // use, which filters events here meanwhile: it is asked for key presses
    // only.) With nothing picked that order is the one wanted.
    if (event->type() != QEvent::KeyPress)
        return QCompleter::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    QAbstractItemView* list = popup();
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || watched != list || !list->isVisible())
        return QCompleter::eventFilter(watched, event);

    const QModelIndex picked = list->currentIndex();
    if (!picked.isValid())
        return QCompleter::eventFilter(watched, event);
    list->hide();
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        line->setText(picked.data(completionRole()).toString());
    return true;
}
