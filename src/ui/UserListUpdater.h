#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QListWidget;
class QTimer;
class UserListIndex;

// Keeps the user list widget showing what the window makes of the members:
// an entry added at the end, the first item of an entry taken out. The
// changes of one turn of the event loop go in together at its end.
//
// A list widget takes an item out by moving every item after it, so a
// burst of parts and quits in a big channel, one by one, costs the square
// of its size. Many changes at once build the list anew instead, keeping
// the current item and the scroll position (rebuilt() asks for the look of
// styled items again); and after such a build the list waits, while the
// changes keep coming, twenty times as long as the build took, so that
// building never takes more than a small share of the time.
class UserListUpdater : public QObject
{
    Q_OBJECT

public:
    explicit UserListUpdater(QListWidget* list);

    // The list shows entries from now on; changes waiting are dropped.
    void show(const QStringList& entries);
    void append(const QString& entry);
    void removeFirst(const QString& entry);
    // The changes waiting go in now.
    void flush();

signals:
    // The items were made anew: any look given to single items is gone.
    void rebuilt();

private:
    struct Change
    {
        QString entry;
        bool added = false;
    };

    void schedule();
    void applyOneByOne(const QList<Change>& changes);
    void rebuild(const QList<Change>& changes);

    QListWidget* m_list;
    UserListIndex* m_index;
    QTimer* m_timer;
    QList<Change> m_changes;
    QStringList m_shown; // the texts of the items, in order
    QElapsedTimer m_sinceRebuild;
    qint64 m_rebuildNs = 0;
};
