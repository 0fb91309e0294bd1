/*
 * Hides and shows the top-level rows of a tree to match a search text. Changes to the model's rows
 * just mark the cached row list as outdated; the next apply() reads it again, tests the rows and
 * passes the differences to the view.
 */
#include "ChannelListFilter.h"

#include "NumericTreeWidgetItem.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

ChannelListFilter::ChannelListFilter(QTreeWidget* tree, int channelColumn, int topicColumn)
    : QObject(tree)
    , m_tree(tree)
    , m_channelColumn(channelColumn)
    , m_topicColumn(topicColumn)
{
    QAbstractItemModel* model = tree->model();
    // Clearing a flag keeps mass inserts cheap, and the item pointers kept from before a removal
    // are not used again.
    const auto invalidate = [this] { m_rowsValid = false; };
    connect(model, &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(model, &QAbstractItemModel::rowsMoved, this, invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, invalidate);
    connect(model, &QAbstractItemModel::modelReset, this, invalidate);
}

ChannelListFilter::~ChannelListFilter() = default;

void ChannelListFilter::apply(const QString& text)
{
    // Case-folded UTF-8, as a row keeps its texts for the search. No IRC
    // text holds a NUL, and a row's folded texts are apart by one.
    const QByteArray needle = text.toCaseFolded().toUtf8();
    // A NUL could match the gap between a row's two texts, so such a search hides every row.
    const bool matchesNothing = needle.contains('\0');
    if (!m_rowsValid)
        readRows();
    std::vector<bool> shown(m_hidden.size(), !matchesNothing);
    if (!needle.isEmpty() && !matchesNothing) {
        for (const Row& row : m_byAddress)
            shown[size_t(row.row)] = matches(row.item, needle, text);
    }
    // The view takes the changes fastest in the order of its rows.
    const QModelIndex root = m_tree->rootIndex();
    for (size_t row = 0; row < m_hidden.size(); ++row) {
        // One vector says hidden, the other shown, so equal values mean the row must change:
        // hidden and now matching, it is shown and m_hidden becomes false.
        if (m_hidden[row] == shown[row]) {
            m_tree->setRowHidden(int(row), root, !shown[row]);
            m_hidden[row] = !shown[row];
        }
    }
}

void ChannelListFilter::readRows()
{
    const QModelIndex root = m_tree->rootIndex();
    const int count = m_tree->topLevelItemCount();
    m_hidden.resize(size_t(count));
    m_byAddress.resize(size_t(count));
    for (int row = 0; row < count; ++row) {
        m_hidden[size_t(row)] = m_tree->isRowHidden(row, root);
        m_byAddress[size_t(row)] = {m_tree->topLevelItem(row), row};
    }
    // std::less orders unrelated pointers reliably, which a plain < does not promise.
    std::sort(m_byAddress.begin(), m_byAddress.end(),
              [](const Row& a, const Row& b) { return std::less<>()(a.item, b.item); });
    m_rowsValid = true;
}

bool ChannelListFilter::matches(QTreeWidgetItem* item, const QByteArray& foldedNeedle, const QString& text) const
{
    if (const NumericTreeWidgetItem* row = NumericTreeWidgetItem::asRow(item))
        return row->mentions(foldedNeedle);
    // Other item types are searched by column, with the text as typed.
    return item->text(m_channelColumn).contains(text, Qt::CaseInsensitive)
        || item->text(m_topicColumn).contains(text, Qt::CaseInsensitive);
}
