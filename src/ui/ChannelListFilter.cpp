#include "ChannelListFilter.h"

#include "NumericTreeWidgetItem.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

ChannelListFilter::ChannelListFilter(QTreeWidget* tree, int channelColumn, int topicColumn)
    : QObject(tree)
    , m_tree(tree)
    , m_channelColumn(channelColumn)
    , m_topicColumn(topicColumn)
{
    QAbstractItemModel* model = tree->model();
    const auto invalidate = [this] { m_hiddenValid = false; };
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
    const bool matchesNothing = needle.contains('\0');
    if (!m_hiddenValid)
        readHiddenRows();
    const QModelIndex root = m_tree->rootIndex();
    for (size_t row = 0; row < m_hidden.size(); ++row) {
        const bool shown =
            needle.isEmpty() || (!matchesNothing && matches(m_tree->topLevelItem(int(row)), needle, text));
        if (m_hidden[row] == shown) {
            m_tree->setRowHidden(int(row), root, !shown);
            m_hidden[row] = !shown;
        }
    }
}

void ChannelListFilter::readHiddenRows()
{
    const QModelIndex root = m_tree->rootIndex();
    m_hidden.resize(size_t(m_tree->topLevelItemCount()));
    for (size_t row = 0; row < m_hidden.size(); ++row)
        m_hidden[row] = m_tree->isRowHidden(int(row), root);
    m_hiddenValid = true;
}

bool ChannelListFilter::matches(QTreeWidgetItem* item, const QByteArray& foldedNeedle, const QString& text) const
{
    if (const NumericTreeWidgetItem* row = NumericTreeWidgetItem::asRow(item))
        return row->mentions(foldedNeedle);
    return item->text(m_channelColumn).contains(text, Qt::CaseInsensitive)
        || item->text(m_topicColumn).contains(text, Qt::CaseInsensitive);
}
