/*
 * Provides tree rows that hold a channel, a user count and a topic in their own members and sort
 * the count by value, the texts without regard to case. data and setData serve these members and
 * leave other columns and roles to QTreeWidgetItem. Comparisons between two such rows read the
 * members directly, while lessThanItem handles other kinds of item through the general interface.
 * orderByCount sorts a whole list at once and returns positions, moving no item itself.
 */
#include "NumericTreeWidgetItem.h"

#include <QTreeWidget>

#include <numeric>
#include <typeinfo>

namespace {

// The counts are sorted by 16-bit digits, least significant first.
constexpr int DigitBits = 16;
constexpr quint32 DigitMask = (1u << DigitBits) - 1;

} // namespace

NumericTreeWidgetItem::NumericTreeWidgetItem(const QStringList& texts)
{
    // setText ends in setData, which puts the texts of the known columns into the members. Unlike
    // the constructor below, this reads no count from the text.
    for (qsizetype column = 0; column < texts.size(); ++column)
        setText(int(column), texts.at(column));
}

NumericTreeWidgetItem::NumericTreeWidgetItem(const QString& channel, const QString& userCount,
                                             const QString& topic)
    : m_channel(channel)
    , m_userCount(userCount)
    , m_topic(topic)
{
    bool read = false;
    const int count = userCount.toInt(&read);
    // Text that is no int, such as "many", counts as 0 and still sorts as a number.
    m_count = read ? count : 0;
    m_countRead = true;
}

NumericTreeWidgetItem::~NumericTreeWidgetItem() = default;

const QString* NumericTreeWidgetItem::ownText(int column) const
{
    switch (column) {
    case ChannelColumn: return &m_channel;
    case UsersColumn: return &m_userCount;
    case TopicColumn: return &m_topic;
    default: return nullptr;
    }
}

QString* NumericTreeWidgetItem::ownText(int column)
{
    // as_const picks the const overload; without it this function would call itself forever. The
    // cast is valid because the item itself is not const here.
    return const_cast<QString*>(std::as_const(*this).ownText(column));
}

// The class is final: equal types say exactly that the item is one of these.
const NumericTreeWidgetItem* NumericTreeWidgetItem::asRow(const QTreeWidgetItem& item)
{
    return typeid(item) == typeid(NumericTreeWidgetItem) ? static_cast<const NumericTreeWidgetItem*>(&item)
                                                         : nullptr;
}

NumericTreeWidgetItem* NumericTreeWidgetItem::asRow(QTreeWidgetItem* item)
{
    // The item must not be null: typeid on a dereferenced null pointer throws.
    return typeid(*item) == typeid(NumericTreeWidgetItem) ? static_cast<NumericTreeWidgetItem*>(item) : nullptr;
}

QVariant NumericTreeWidgetItem::data(int column, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (const QString* text = ownText(column))
            return *text;
    } else if (role == Qt::UserRole && column == UsersColumn && m_countRead) {
        return m_count;
    }
    return QTreeWidgetItem::data(column, role);
}

void NumericTreeWidgetItem::setData(int column, int role, const QVariant& value)
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (QString* text = ownText(column)) {
            *text = value.toString();
            // The base class is bypassed, so the view has to be told of the change here. New text
            // in the users column leaves m_count as it was.
            emitDataChanged();
            return;
        }
    } else if (role == Qt::UserRole && column == UsersColumn) {
        // toInt writes the flag either way, so a value that is no count also ends sorting by the
        // earlier one.
        m_count = value.toInt(&m_countRead);
        if (m_countRead) {
            emitDataChanged();
            return;
        }
        // A value that is no count is kept as given, and sorts by text.
    }
    QTreeWidgetItem::setData(column, role, value);
}

bool NumericTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;

    const NumericTreeWidgetItem* row = asRow(other);
    if (!row)
        return lessThanItem(other, column);
    // If either count is unread, both rows compare as text, where "10" comes before "9".
    if (column == UsersColumn && m_countRead && row->m_countRead)
        return m_count < row->m_count;
    // ownText depends only on the column, so when it finds a text here it finds one in the other
    // row too.
    if (const QString* mine = ownText(column))
        return mine->compare(*row->ownText(column), Qt::CaseInsensitive) < 0;
    return lessThanItem(other, column);
}

bool NumericTreeWidgetItem::lessThanItem(const QTreeWidgetItem& other, int column) const
{
    if (column == UsersColumn && m_countRead) {
        bool read = false;
        const int theirs = other.data(UsersColumn, Qt::UserRole).toInt(&read);
        if (read)
            return m_count < theirs;
    }
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
}

// Returns positions in rows, first place first: counts 5, 3, 5 give 1, 0, 2 ascending and 0, 2, 1
// descending. One row of another type or without a read count gives nullopt, while an empty list
// gives an empty result.
std::optional<std::vector<qsizetype>> NumericTreeWidgetItem::orderByCount(const QList<QTreeWidgetItem*>& rows,
                                                                         Qt::SortOrder order)
{
    // Keys whose unsigned order is the wanted order of the signed counts.
    std::vector<quint32> keys(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const NumericTreeWidgetItem* row = asRow(*rows.at(i));
        if (!row || !row->m_countRead)
            return std::nullopt;
        // Flipping the sign bit puts negatives first: -1 becomes 0x7FFFFFFF and 0 becomes
        // 0x80000000. Inverting the key for descending order keeps ties in their incoming order,
        // which reversing the finished result would not.
        const quint32 key = quint32(row->m_count) ^ 0x8000'0000u;
        keys[size_t(i)] = order == Qt::AscendingOrder ? key : ~key;
    }

    // A stable radix sort: equal counts keep the order they came in, as in
    // the view's own sort.
    std::vector<qsizetype> sorted(keys.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::vector<qsizetype> scratch(keys.size());
    // Each digit is counted one slot higher, so digit 65535 needs slot 65536.
    std::vector<qsizetype> starts(DigitMask + 2);
    for (int shift = 0; shift < 32; shift += DigitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (quint32 key : keys)
            ++starts[((key >> shift) & DigitMask) + 1];
        // Counts from 0 to 65535 share their upper digit, so for them the second pass is skipped.
        if (!keys.empty() && starts[((keys.front() >> shift) & DigitMask) + 1] == qsizetype(keys.size()))
            continue; // every key has this digit
        // The sums turn the counts into first positions: digits 2, 0, 2 give 0, 1, 1, 3, so digit
        // 0 goes to place 0 and digit 2 starts at place 1.
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        for (qsizetype index : sorted)
            scratch[size_t(starts[(keys[size_t(index)] >> shift) & DigitMask]++)] = index;
        sorted.swap(scratch);
    }
    return sorted;
}
