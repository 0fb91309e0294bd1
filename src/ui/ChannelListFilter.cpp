#include "ChannelListFilter.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

ChannelListFilter::ChannelListFilter(QTreeWidget* tree, int channelColumn, int topicColumn)
    : QObject(tree)
    , m_tree(tree)
    , m_channelColumn(channelColumn)
    , m_topicColumn(topicColumn)
{
    QAbstractItemModel* model = tree->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ChannelListFilter::onRowsInserted);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &ChannelListFilter::onRowsAboutToBeRemoved);
    connect(model, &QAbstractItemModel::modelReset, this, &ChannelListFilter::forgetAll);
    // A sort is slow anyway; laying the rows out after it spares the next keystroke.
    connect(model, &QAbstractItemModel::layoutChanged, this, &ChannelListFilter::layOutRows);
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        m_entriesStale = true;
        m_rowsValid = false;
    });
}

ChannelListFilter::~ChannelListFilter() = default;

void ChannelListFilter::apply(const QString& text)
{
    if (!m_rowsValid)
        layOutRows();

    const QString needle = text.toCaseFolded();
    const QStringView all(m_rowTexts);
    const QModelIndex root = m_tree->rootIndex();
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const RowText& r = m_rows.at(row);
        const bool show = needle.isEmpty()
            || all.mid(r.channel, r.topic - r.channel).contains(needle)
            || all.mid(r.topic, r.end - r.topic).contains(needle);
        if (r.entry->hidden == show) {
            m_tree->setRowHidden(int(row), root, !show);
            r.entry->hidden = !show;
        }
    }
}

ChannelListFilter::Entry ChannelListFilter::entryFor(const QTreeWidgetItem* item) const
{
    Entry entry;
    entry.channel = item->text(m_channelColumn).toCaseFolded();
    entry.topic = item->text(m_topicColumn).toCaseFolded();
    entry.hidden = item->isHidden();
    return entry;
}

// A row's texts are read while the new item is still at hand.
void ChannelListFilter::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    for (int row = first; row <= last; ++row) {
        const QTreeWidgetItem* item = m_tree->topLevelItem(row);
        Entry entry = entryFor(item);
        entry.hidden = false; // a new row is shown, whatever the search field holds
        m_entries.insert(item, entry);
    }
    m_rowsValid = false;
}

void ChannelListFilter::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    for (int row = first; row <= last; ++row)
        m_entries.remove(m_tree->topLevelItem(row));
    m_rowsValid = false;
}

void ChannelListFilter::forgetAll()
{
    m_entries.clear();
    m_rows.clear();
    m_rowTexts.clear();
    m_rowsValid = false;
}

void ChannelListFilter::layOutRows()
{
    const int count = m_tree->topLevelItemCount();
    if (m_entriesStale) {
        m_entries.clear();
        for (int row = 0; row < count; ++row) {
            const QTreeWidgetItem* item = m_tree->topLevelItem(row);
            m_entries.insert(item, entryFor(item));
        }
        m_entriesStale = false;
    }

    // Every row gets its entry first: inserting may move the others.
    if (m_entries.size() != count) {
        for (int row = 0; row < count; ++row) {
            const QTreeWidgetItem* item = m_tree->topLevelItem(row);
            if (!m_entries.contains(item))
                m_entries.insert(item, entryFor(item));
        }
    }

    m_rows.clear();
    m_rows.reserve(count);
    m_rowTexts.clear();
    m_rowTexts.reserve(m_rowTextsSize);
    for (int row = 0; row < count; ++row) {
        Entry& entry = m_entries[m_tree->topLevelItem(row)];
        RowText r;
        r.channel = m_rowTexts.size();
        m_rowTexts += entry.channel;
        r.topic = m_rowTexts.size();
        m_rowTexts += entry.topic;
        r.end = m_rowTexts.size();
        r.entry = &entry;
        m_rows.append(r);
    }
    m_rowTextsSize = m_rowTexts.size();
    m_rowsValid = true;
}
