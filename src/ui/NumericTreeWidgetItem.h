#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <optional>
#include <vector>

// A row of the channel list: sorts the "Users" column by the count kept in
// Qt::UserRole, every other column by case-insensitive text.
//
// A network lists 100,000 channels, so a row is kept small and quick to
// compare: it holds its three texts and its count itself rather than as
// variants in the base item's role lists, and compares them directly.
// Other columns and roles are kept by the base item as usual.
class NumericTreeWidgetItem final : public QTreeWidgetItem
{
public:
    // The columns of the channel list.
    enum Column { ChannelColumn = 0, UsersColumn = 1, TopicColumn = 2 };

    // A row of the texts given, one per column from the first; no count yet.
    explicit NumericTreeWidgetItem(const QStringList& texts);
    // A row as the server lists it: the count is the user count read as a
    // decimal number, 0 when it is none.
    NumericTreeWidgetItem(const QString& channel, const QString& userCount, const QString& topic);
    ~NumericTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem& other) const override;
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    // item as a row of this class, or null when it is another kind of item.
    static NumericTreeWidgetItem* asRow(QTreeWidgetItem* item);
    static const NumericTreeWidgetItem* asRow(const QTreeWidgetItem& item);

    // Where the channel list's search filter keeps this row's texts; -1 for
    // nowhere yet.
    int searchEntry() const { return m_searchEntry; }
    void setSearchEntry(int entry) { m_searchEntry = entry; }

    // The order that a stable sort of rows by the "Users" column gives, as
    // indexes into rows, found by counting rather than by comparing; nothing
    // when a row is no NumericTreeWidgetItem with a count.
    static std::optional<std::vector<qsizetype>> orderByCount(const QList<QTreeWidgetItem*>& rows,
                                                              Qt::SortOrder order);

private:
    // This row's own text of column, or null for a column the base item keeps.
    const QString* ownText(int column) const;
    QString* ownText(int column);
    // The base item's comparison rules, for a row of another kind.
    bool lessThanItem(const QTreeWidgetItem& other, int column) const;

    QString m_channel;
    QString m_userCount;
    QString m_topic;
    int m_count = 0;
    int m_searchEntry = -1;
    bool m_countRead = false;
};
