#pragma once

#include <QTreeWidgetItem>

// A row of the channel list: sorts the "Users" column by the count kept in
// Qt::UserRole, every other column by case-insensitive text.
class NumericTreeWidgetItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ~NumericTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem& other) const override;
};
