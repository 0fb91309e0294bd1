/*
 * Keeps a hash from text to items that is built on the first lookup and then kept current through
 * the model's signals. The handlers do nothing while the index is stale, since firstItem rebuilds
 * it anyway.
 */
#include "UserListIndex.h"

#include <QAbstractItemModel>
#include <QListWidget>

UserListIndex::UserListIndex(QListWidget* list)
    : QObject(list), m_list(list)
{
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsAboutToBeRemoved(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) { onDataChanged(roles); });
    // Resets, sorts and moves can change the row order or the items themselves, so the lists can't
    // be patched.
    auto stale = [this] { m_valid = false; };
    connect(model, &QAbstractItemModel::modelReset, this, stale);
    connect(model, &QAbstractItemModel::layoutChanged, this, stale);
    connect(model, &QAbstractItemModel::rowsMoved, this, stale);
}

QListWidgetItem* UserListIndex::firstItem(const QString& text)
{
    if (!m_valid)
        rebuild();
    const auto items = m_byText.constFind(text);
    return (items == m_byText.cend() || items->isEmpty()) ? nullptr : items->first();
}

void UserListIndex::onRowsInserted(int first, int last)
{
    if (!m_valid)
        return;
    // Only appends keep the per-text lists in row order.
    if (last != m_list->count() - 1) {
        m_valid = false;
        return;
    }
    for (int row = first; row <= last; ++row) {
        QListWidgetItem* item = m_list->item(row);
        m_byText[item->text()].append(item);
    }
}

void UserListIndex::onRowsAboutToBeRemoved(int first, int last)
{
    // This runs before the removal, while the rows can still be read from the list.
    if (!m_valid)
        return;
    for (int row = first; row <= last; ++row) {
        QListWidgetItem* item = m_list->item(row);
        const auto items = m_byText.find(item->text());
        // An item not filed under its present text means the index no longer matches the list, so
        // it is given up.
        if (items == m_byText.end() || !items->removeOne(item)) {
            m_valid = false;
            return;
        }
        if (items->isEmpty())
            m_byText.erase(items);
    }
}

void UserListIndex::onDataChanged(const QList<int>& roles)
{
    // An empty role list means that any role may have changed, the text included.
    if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole))
        m_valid = false;
}

void UserListIndex::rebuild()
{
    m_byText.clear();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        m_byText[item->text()].append(item);
    }
    m_valid = true;
}
