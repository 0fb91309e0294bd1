#pragma once

#include <QTreeWidgetItem>

// A row of the channel list: sorts the "Users" column by the count kept in
// Qt::UserRole, every other column by case-insensitive text.
//
// A list of 100,000 channels is sorted by count at its end, so the item
// keeps the count it was given as a plain int beside the role value:
// reading the role back for every comparison costs most of the sort.
class NumericTreeWidgetItem : public QTreeWidgetItem
{
public:
    // The columns of the channel list.
    enum Column { ChannelColumn = 0, UsersColumn = 1, TopicColumn = 2 };

    using QTreeWidgetItem::QTreeWidgetItem;
    ~NumericTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem& other) const override;
    void setData(int column, int role, const QVariant& value) override;

private:
    // The count of a row, when its Qt::UserRole value reads as an int.
    static bool countOf(const QTreeWidgetItem& item, int* count);

    int m_count = 0;
    bool m_countRead = false;
};
