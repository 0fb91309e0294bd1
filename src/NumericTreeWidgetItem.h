#pragma once

#include <QTreeWidgetItem>

// A row of the channel list; sorts the user count column by number.
class NumericTreeWidgetItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ~NumericTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem& other) const override;
};
