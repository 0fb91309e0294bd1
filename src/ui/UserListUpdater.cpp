#include "UserListUpdater.h"

#include "UserListIndex.h"

#include <QHash>
#include <QListWidget>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

// Items moved by taking items out one by one, beyond which the list is
// built anew: a moved item costs a pointer copy, a new one its allocations.
constexpr qint64 OneByOneMoves = 1 << 18;
// The wait after a build, as a multiple of the build's own time.
constexpr qint64 WaitPerBuild = 20;

} // namespace

UserListUpdater::UserListUpdater(QListWidget* list)
    : QObject(list)
    , m_list(list)
    , m_index(new UserListIndex(list))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &UserListUpdater::flush);
}

void UserListUpdater::show(const QStringList& entries)
{
    m_changes.clear();
    m_timer->stop();
    m_list->clear();
    m_list->addItems(entries);
    m_shown = entries;
}

void UserListUpdater::append(const QString& entry)
{
    m_changes.append(Change{entry, true});
    schedule();
}

void UserListUpdater::removeFirst(const QString& entry)
{
    m_changes.append(Change{entry, false});
    schedule();
}

void UserListUpdater::schedule()
{
    if (m_timer->isActive())
        return;
    qint64 waitNs = 0;
    if (m_sinceRebuild.isValid())
        waitNs = qMax<qint64>(0, WaitPerBuild * m_rebuildNs - m_sinceRebuild.nsecsElapsed());
    m_timer->start(int(waitNs / 1'000'000));
}

void UserListUpdater::flush()
{
    m_timer->stop();
    if (m_changes.isEmpty())
        return;
    const QList<Change> changes = std::exchange(m_changes, {});
    qint64 removals = 0;
    for (const Change& change : changes)
        removals += change.added ? 0 : 1;
    if (removals * m_list->count() <= OneByOneMoves) {
        applyOneByOne(changes);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    rebuild(changes);
    m_rebuildNs = clock.nsecsElapsed();
    m_sinceRebuild.start();
}

void UserListUpdater::applyOneByOne(const QList<Change>& changes)
{
    QStringList added;
    for (const Change& change : changes) {
        if (change.added) {
            added.append(change.entry);
            m_shown.append(change.entry);
            continue;
        }
        if (!added.isEmpty())
            m_list->addItems(std::exchange(added, {}));
        if (QListWidgetItem* item = m_index->firstItem(change.entry)) {
            m_shown.removeAt(m_list->row(item));
            delete item;
        }
    }
    if (!added.isEmpty())
        m_list->addItems(added);
}

// The same list as the changes one by one give: an added entry goes at the
// end, a removal takes the first item of its entry there is at that time.
void UserListUpdater::rebuild(const QList<Change>& changes)
{
    QStringList texts = m_shown;
    QSet<QString> removed;
    for (const Change& change : changes) {
        if (!change.added)
            removed.insert(change.entry);
    }
    // Of each entry that loses an item, where its items stand, first first.
    QHash<QString, QList<qsizetype>> places;
    for (qsizetype at = 0; at < texts.size(); ++at) {
        if (removed.contains(texts.at(at)))
            places[texts.at(at)].append(at);
    }
    QHash<QString, qsizetype> taken; // how many of each list were used up
    std::vector<bool> gone(size_t(texts.size()), false);
    for (const Change& change : changes) {
        if (change.added) {
            if (removed.contains(change.entry))
                places[change.entry].append(texts.size());
            texts.append(change.entry);
            gone.push_back(false);
            continue;
        }
        const auto entry = places.find(change.entry);
        if (entry == places.end())
            continue;
        qsizetype& used = taken[change.entry];
        if (used < entry->size())
            gone[size_t(entry->at(used++))] = true;
    }

    // What the user sees of the list: its current item and where it is scrolled.
    const int current = m_list->currentRow();
    const int scroll = m_list->verticalScrollBar()->value();
    QStringList kept;
    kept.reserve(texts.size());
    int newCurrent = -1;
    for (qsizetype at = 0; at < texts.size(); ++at) {
        if (gone[size_t(at)])
            continue;
        if (at == current)
            newCurrent = int(kept.size());
        kept.append(texts.at(at));
    }

    const bool updates = m_list->updatesEnabled();
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    m_list->addItems(kept);
    m_shown = kept;
    if (newCurrent >= 0)
        m_list->setCurrentRow(newCurrent);
    m_list->verticalScrollBar()->setValue(scroll);
    m_list->setUpdatesEnabled(updates);
    emit rebuilt();
}
