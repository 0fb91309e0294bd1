#include "NumericTreeWidgetItem.h"

NumericTreeWidgetItem::~NumericTreeWidgetItem() = default;

bool NumericTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    return QTreeWidgetItem::operator<(other);
}
