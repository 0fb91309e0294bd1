#include "NumericTreeWidgetItem.h"

#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <typeinfo>

namespace {

// The counts are sorted by 16-bit digits, least significant first.
constexpr int DigitBits = 16;
constexpr quint32 DigitMask = (1u << DigitBits) - 1;

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Whether ASCII text holds needle, folded already, ignoring the case of text.
bool containsIgnoringCase(QByteArrayView text, QByteArrayView needle)
{
    if (needle.isEmpty())
        return true;
    if (needle.size() > text.size())
        return false;
    const char first = needle.front();
    const char* at = text.data();
    const char* const last = text.data() + text.size() - needle.size();
    const auto restMatches = [&](const char* from) {
        for (qsizetype i = 1; i < needle.size(); ++i) {
            if (asciiLower(from[i]) != needle[i])
                return false;
        }
        return true;
    };
    if (first < 'a' || first > 'z') {
        // No case to ignore: memchr finds the candidates.
        while (at <= last) {
            at = static_cast<const char*>(std::memchr(at, first, size_t(last - at + 1)));
            if (!at)
                return false;
            if (restMatches(at))
                return true;
            ++at;
        }
        return false;
    }
    // Of ASCII, only the two cases of a letter give that letter with 0x20 set.
    for (; at <= last; ++at) {
        if ((*at | 0x20) == first && restMatches(at))
            return true;
    }
    return false;
}

// ASCII texts in the order QString::compare(..., Qt::CaseInsensitive) gives.
int compareIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const uchar x = uchar(asciiLower(a[i]));
        const uchar y = uchar(asciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void putLength(QByteArray& out, qsizetype length)
{
    auto value = quint64(length);
    do {
        const auto low = char(value & 0x7F);
        value >>= 7;
        out += value ? char(low | 0x80) : low;
    } while (value);
}

qsizetype takeLength(const char*& at)
{
    quint64 value = 0;
    int shift = 0;
    uchar byte;
    do {
        byte = uchar(*at++);
        value |= quint64(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    return qsizetype(value);
}

} // namespace

// The texts behind a row: the lengths of the channel, the topic and, where
// kept, the count text (each in 7-bit groups, one byte for most), then
// those texts in UTF-8. A row with a character beyond ASCII adds the
// case-folded channel, a NUL and the case-folded topic, with their length
// after the others, for the search filter.
class NumericTreeWidgetItem::Texts
{
public:
    static QByteArray pack(const QByteArray& channel, const QByteArray& topic, const QByteArray* countText,
                           const QByteArray* folded)
    {
        QByteArray out;
        out.reserve(8 + channel.size() + topic.size() + (countText ? countText->size() : 0)
                    + (folded ? folded->size() : 0));
        putLength(out, channel.size());
        putLength(out, topic.size());
        if (countText)
            putLength(out, countText->size());
        if (folded)
            putLength(out, folded->size());
        out += channel;
        out += topic;
        if (countText)
            out += *countText;
        if (folded)
            out += *folded;
        return out;
    }

    Texts(const char* at, bool countTextKept, bool ascii)
    {
        const qsizetype channelLength = takeLength(at);
        const qsizetype topicLength = takeLength(at);
        const qsizetype countLength = countTextKept ? takeLength(at) : 0;
        const qsizetype foldedLength = ascii ? 0 : takeLength(at);
        channel = QByteArrayView(at, channelLength);
        topic = QByteArrayView(channel.end(), topicLength);
        countText = QByteArrayView(topic.end(), countLength);
        folded = QByteArrayView(countText.end(), foldedLength);
    }

    QByteArrayView channel;
    QByteArrayView topic;
    QByteArrayView countText;
    QByteArrayView folded;
};

NumericTreeWidgetItem* NumericTreeWidgetItem::make(const QString& channel, const QString& userCount,
                                                   const QString& topic, std::optional<qint32> count)
{
    const QByteArray channelBytes = channel.toUtf8();
    const QByteArray topicBytes = topic.toUtf8();
    const bool keepCountText = !count || userCount != QString::number(*count);
    const QByteArray countBytes = keepCountText ? userCount.toUtf8() : QByteArray();
    const bool ascii = isAscii(channelBytes) && isAscii(topicBytes) && isAscii(countBytes);
    const QByteArray folded =
        ascii ? QByteArray() : channel.toCaseFolded().toUtf8() + '\0' + topic.toCaseFolded().toUtf8();
    const QByteArray texts = Texts::pack(channelBytes, topicBytes, keepCountText ? &countBytes : nullptr,
                                         ascii ? nullptr : &folded);

    void* room = ::operator new(sizeof(NumericTreeWidgetItem) + size_t(texts.size()));
    auto* row = ::new (room) NumericTreeWidgetItem;
    std::memcpy(static_cast<char*>(room) + sizeof(NumericTreeWidgetItem), texts.constData(), size_t(texts.size()));
    row->m_count = count.value_or(0);
    row->m_countRead = count.has_value();
    row->m_countTextKept = keepCountText;
    row->m_ascii = ascii;
    return row;
}

NumericTreeWidgetItem* NumericTreeWidgetItem::create(const QStringList& texts)
{
    NumericTreeWidgetItem* row =
        make(texts.value(ChannelColumn), texts.value(UsersColumn), texts.value(TopicColumn), std::nullopt);
    for (qsizetype column = TopicColumn + 1; column < texts.size(); ++column)
        row->setText(int(column), texts.at(column));
    return row;
}

NumericTreeWidgetItem* NumericTreeWidgetItem::create(const QString& channel, const QString& userCount,
                                                     const QString& topic)
{
    bool read = false;
    const int count = userCount.toInt(&read);
    return make(channel, userCount, topic, read ? count : 0);
}

NumericTreeWidgetItem::~NumericTreeWidgetItem() = default;

void NumericTreeWidgetItem::operator delete(void* row)
{
    ::operator delete(row);
}

NumericTreeWidgetItem::Texts NumericTreeWidgetItem::texts() const
{
    return Texts(reinterpret_cast<const char*>(this) + sizeof(NumericTreeWidgetItem), m_countTextKept, m_ascii);
}

bool NumericTreeWidgetItem::keepsOwnText(int column) const
{
    return column >= ChannelColumn && column <= TopicColumn && !(m_setLater & (1u << column));
}

// The base item's clone copies rows as plain items, without their texts.
QTreeWidgetItem* NumericTreeWidgetItem::clone() const
{
    const Texts own = texts();
    NumericTreeWidgetItem* copy =
        make(QString::fromUtf8(own.channel),
             m_countTextKept ? QString::fromUtf8(own.countText) : QString::number(m_count),
             QString::fromUtf8(own.topic), m_countRead ? std::optional<qint32>(m_count) : std::nullopt);
    static_cast<QTreeWidgetItem&>(*copy) = *this;
    copy->m_setLater = m_setLater;
    for (int i = 0; i < childCount(); ++i)
        copy->addChild(child(i)->clone());
    return copy;
}

std::optional<QString> NumericTreeWidgetItem::ownText(int column) const
{
    if (!keepsOwnText(column))
        return std::nullopt;
    const Texts own = texts();
    const auto text = [this](QByteArrayView bytes) {
        return m_ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    };
    switch (column) {
    case ChannelColumn: return text(own.channel);
    case UsersColumn: return m_countTextKept ? text(own.countText) : QString::number(m_count);
    default: return text(own.topic);
    }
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
        if (std::optional<QString> text = ownText(column))
            return *std::move(text);
    } else if (role == Qt::UserRole && column == UsersColumn && m_countRead) {
        return m_count;
    }
    return QTreeWidgetItem::data(column, role);
}

// The texts behind the row are of a fixed size: a text set later goes to
// the base item, which answers for that column from then on.
void NumericTreeWidgetItem::setData(int column, int role, const QVariant& value)
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && keepsOwnText(column)) {
        m_setLater |= quint8(1u << column);
    } else if (role == Qt::UserRole && column == UsersColumn) {
        // The count text stays as it was, whatever the count.
        if (keepsOwnText(UsersColumn) && !m_countTextKept) {
            QTreeWidgetItem::setData(UsersColumn, Qt::DisplayRole, QString::number(m_count));
            m_setLater |= quint8(1u << UsersColumn);
        }
        bool read = false;
        const int count = value.toInt(&read);
        m_countRead = read;
        if (read) {
            m_count = count;
            emitDataChanged();
            return;
        }
        // A value that is no count is kept as given, and sorts by text.
    }
    QTreeWidgetItem::setData(column, role, value);
}

bool NumericTreeWidgetItem::mentions(QByteArrayView foldedNeedle) const
{
    const Texts own = texts();
    // The NUL between the folded texts keeps a match within one of them.
    if (!m_ascii && keepsOwnText(ChannelColumn) && keepsOwnText(TopicColumn))
        return own.folded.indexOf(foldedNeedle) >= 0;
    const auto mentionedIn = [&](int column, QByteArrayView ownText) {
        if (m_ascii && keepsOwnText(column))
            return containsIgnoringCase(ownText, foldedNeedle);
        return text(column).toCaseFolded().toUtf8().contains(foldedNeedle);
    };
    return mentionedIn(ChannelColumn, own.channel) || mentionedIn(TopicColumn, own.topic);
}

bool NumericTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;

    const NumericTreeWidgetItem* theirs = asRow(other);
    if (!theirs)
        return lessThanItem(other, column);
    if (column == UsersColumn && m_countRead && theirs->m_countRead)
        return m_count < theirs->m_count;
    // Plain ASCII compares faster as it is kept.
    if ((column == ChannelColumn || column == TopicColumn) && m_ascii && theirs->m_ascii
        && keepsOwnText(column) && theirs->keepsOwnText(column)) {
        const Texts mine = texts();
        const Texts them = theirs->texts();
        return column == ChannelColumn ? compareIgnoringCase(mine.channel, them.channel) < 0
                                       : compareIgnoringCase(mine.topic, them.topic) < 0;
    }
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
