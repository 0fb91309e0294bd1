#include "ChannelListFilter.h"

#include "NumericTreeWidgetItem.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Entries of rows that went, or whose texts changed, stay in the buffer
// until they outnumber the rows by this much; then all are folded anew.
constexpr qsizetype StaleEntriesAllowed = 1024;

// Appends text case-folded as UTF-8. Plain ASCII, the usual case, is folded
// on the spot; any other text through Qt's folding.
void appendFolded(QByteArray& out, const QString& text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* to = out.data() + at;
    const QChar* from = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = from[i].unicode();
        if (c >= 0x80) {
            out.truncate(at);
            out += text.toCaseFolded().toUtf8();
            return;
        }
        to[i] = char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
    }
}

} // namespace

ChannelListFilter::ChannelListFilter(QTreeWidget* tree, int channelColumn, int topicColumn)
    : QObject(tree)
    , m_tree(tree)
    , m_channelColumn(channelColumn)
    , m_topicColumn(topicColumn)
{
    QAbstractItemModel* model = tree->model();
    const auto invalidate = [this] { m_valid = false; };
    connect(model, &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this, &ChannelListFilter::forgetEntries);
    connect(model, &QAbstractItemModel::modelReset, this, &ChannelListFilter::forgetAll);
    // A sort is slow anyway; indexing the rows after it spares the next keystroke.
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        m_valid = false;
        refresh();
    });
}

ChannelListFilter::~ChannelListFilter() = default;

void ChannelListFilter::addRow(NumericTreeWidgetItem* row)
{
    row->setSearchEntry(addEntry(row->text(m_channelColumn), row->text(m_topicColumn)));
}

void ChannelListFilter::apply(const QString& text)
{
    refresh();
    const QByteArray needle = text.toCaseFolded().toUtf8();
    const std::vector<bool> shown = needle.isEmpty() ? std::vector<bool>(m_hidden.size(), true)
                                                     : matches(needle);
    const QModelIndex root = m_tree->rootIndex();
    for (size_t row = 0; row < m_hidden.size(); ++row) {
        if (m_hidden[row] == shown[row]) {
            m_tree->setRowHidden(int(row), root, !shown[row]);
            m_hidden[row] = !shown[row];
        }
    }
}

void ChannelListFilter::refresh()
{
    if (!m_valid)
        build();
}

int ChannelListFilter::addEntry(const QString& channel, const QString& topic)
{
    m_entryStarts.push_back(m_texts.size());
    m_entryRows.push_back(-1);
    appendFolded(m_texts, channel);
    m_texts += '\0';
    appendFolded(m_texts, topic);
    m_texts += '\0';
    return int(m_entryStarts.size() - 1);
}

int ChannelListFilter::entryOf(QTreeWidgetItem* item)
{
    NumericTreeWidgetItem* row = NumericTreeWidgetItem::asRow(item);
    if (row && row->searchEntry() >= 0)
        return row->searchEntry();
    if (!row) {
        const auto known = m_otherRows.constFind(item);
        if (known != m_otherRows.cend())
            return *known;
    }
    const int entry = addEntry(item->text(m_channelColumn), item->text(m_topicColumn));
    if (row)
        row->setSearchEntry(entry);
    else
        m_otherRows.insert(item, entry);
    return entry;
}

// Changed texts are folded again at the next build; the old entry stays
// behind, matching no row.
void ChannelListFilter::forgetEntries(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    m_valid = false;
    if (topLeft.parent().isValid())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        QTreeWidgetItem* item = m_tree->topLevelItem(row);
        if (NumericTreeWidgetItem* ours = NumericTreeWidgetItem::asRow(item))
            ours->setSearchEntry(-1);
        else
            m_otherRows.remove(item);
    }
}

void ChannelListFilter::forgetAll()
{
    m_texts = QByteArray();
    m_entryStarts = {};
    m_entryRows = {};
    m_otherRows.clear();
    m_hidden = {};
    m_valid = false;
}

void ChannelListFilter::build()
{
    const int count = m_tree->topLevelItemCount();
    if (qsizetype(m_entryStarts.size()) > 2 * qsizetype(count) + StaleEntriesAllowed) {
        // Mostly stale: every row is folded anew.
        m_texts.clear();
        m_entryStarts.clear();
        m_entryRows.clear();
        m_otherRows.clear();
        for (int row = 0; row < count; ++row) {
            if (NumericTreeWidgetItem* ours = NumericTreeWidgetItem::asRow(m_tree->topLevelItem(row)))
                ours->setSearchEntry(-1);
        }
    }

    std::fill(m_entryRows.begin(), m_entryRows.end(), -1);
    m_hidden.resize(size_t(count));
    const QModelIndex root = m_tree->rootIndex();
    for (int row = 0; row < count; ++row) {
        QTreeWidgetItem* item = m_tree->topLevelItem(row);
        int entry = entryOf(item);
        if (m_entryRows[size_t(entry)] >= 0) { // a copy of another row, entry and all
            NumericTreeWidgetItem::asRow(item)->setSearchEntry(-1);
            entry = entryOf(item);
        }
        m_entryRows[size_t(entry)] = row;
        m_hidden[size_t(row)] = m_tree->isRowHidden(row, root);
    }
    m_valid = true;
}

// One search through all entries. A needle never holds the NUL that ends
// each text (no IRC text holds one), so a match lies within one entry's
// channel name or topic.
std::vector<bool> ChannelListFilter::matches(const QByteArray& needle) const
{
    std::vector<bool> found(m_hidden.size(), false);
    if (needle.contains('\0'))
        return found;
    qsizetype from = 0;
    qsizetype at;
    while ((at = m_texts.indexOf(needle, from)) >= 0) {
        const auto next = std::upper_bound(m_entryStarts.begin(), m_entryStarts.end(), at);
        const int row = m_entryRows[size_t(next - m_entryStarts.begin() - 1)];
        if (row >= 0)
            found[size_t(row)] = true;
        from = next == m_entryStarts.end() ? m_texts.size() : *next;
    }
    return found;
}
