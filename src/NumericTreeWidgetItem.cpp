/*
 * Orders two rows of a tree by number in one column and by text in the others.
 */
#include "NumericTreeWidgetItem.h"

#include <QTreeWidget>

namespace {
constexpr int UsersColumn = 1;
}

NumericTreeWidgetItem::~NumericTreeWidgetItem() = default;

bool NumericTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* tree = treeWidget();
    // An item outside a tree has no sort column, so column 0 is compared.
    const int column = tree ? tree->sortColumn() : 0;

    if (column == UsersColumn) {
        bool mineRead = false;
        bool otherRead = false;
        const int mine = data(UsersColumn, Qt::UserRole).toInt(&mineRead);
        const int theirs = other.data(UsersColumn, Qt::UserRole).toInt(&otherRead);
        // By number 9 comes before 10, where text would put "10" first. If either count cannot be
        // read, both rows are compared as text.
        if (mineRead && otherRead)
            return mine < theirs;
    }
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
}
