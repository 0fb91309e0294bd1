#include "NumericTreeWidgetItem.h"

#include <QTreeWidget>

#include <typeinfo>

NumericTreeWidgetItem::NumericTreeWidgetItem(const QStringList& texts)
{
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
            emitDataChanged();
            return;
        }
    } else if (role == Qt::UserRole && column == UsersColumn) {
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
    if (column == UsersColumn && m_countRead && row->m_countRead)
        return m_count < row->m_count;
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
