#include "NumericTreeWidgetItem.h"

#include <QTreeWidget>

NumericTreeWidgetItem::~NumericTreeWidgetItem() = default;

bool NumericTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;

    if (column == UsersColumn) {
        int mine = 0;
        int theirs = 0;
        if (countOf(*this, &mine) && countOf(other, &theirs))
            return mine < theirs;
    }
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
}

void NumericTreeWidgetItem::setData(int column, int role, const QVariant& value)
{
    if (column == UsersColumn && role == Qt::UserRole)
        m_count = value.toInt(&m_countRead);
    QTreeWidgetItem::setData(column, role, value);
}

bool NumericTreeWidgetItem::countOf(const QTreeWidgetItem& item, int* count)
{
    if (const auto* row = dynamic_cast<const NumericTreeWidgetItem*>(&item)) {
        *count = row->m_count;
        return row->m_countRead;
    }
    bool read = false;
    *count = item.data(UsersColumn, Qt::UserRole).toInt(&read);
    return read;
}
