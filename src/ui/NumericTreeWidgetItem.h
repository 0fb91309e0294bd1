#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <optional>
#include <vector>

// A row of the channel list: sorts the "Users" column by the count kept in
// Qt::UserRole, every other column by case-insensitive text.
//
// A network lists 100,000 channels, so a row is kept small: it holds its
// count, and its three texts as UTF-8 right behind itself in the one
// allocation made for it (a count text that reads back from the count not
// at all); data() answers from them instead of the base item keeping a
// variant per column and role. Hence rows are made by create(), not new.
// A text set later, and other columns and roles, are kept by the base item
// as usual.
class NumericTreeWidgetItem final : public QTreeWidgetItem
{
public:
    // The columns of the channel list.
    enum Column { ChannelColumn = 0, UsersColumn = 1, TopicColumn = 2 };

    // A row of the texts given, one per column from the first; no count yet.
    static NumericTreeWidgetItem* create(const QStringList& texts);
    // A row as the server lists it: the count is the user count read as a
    // decimal number, 0 when it is none.
    static NumericTreeWidgetItem* create(const QString& channel, const QString& userCount, const QString& topic);

    NumericTreeWidgetItem(const NumericTreeWidgetItem&) = delete;
    NumericTreeWidgetItem& operator=(const NumericTreeWidgetItem&) = delete;
    ~NumericTreeWidgetItem() override;
    // Frees the row with its texts.
    static void operator delete(void* row);

    QTreeWidgetItem* clone() const override;
    bool operator<(const QTreeWidgetItem& other) const override;
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    // item as a row of this class, or null when it is another kind of item.
    static NumericTreeWidgetItem* asRow(QTreeWidgetItem* item);
    static const NumericTreeWidgetItem* asRow(const QTreeWidgetItem& item);

    // Whether the channel name or the topic holds needle, which is
    // case-folded (QString::toCaseFolded) UTF-8 without NUL; ignoring case.
    bool mentions(QByteArrayView foldedNeedle) const;

    // The order that a stable sort of rows by the "Users" column gives, as
    // indexes into rows, found by counting rather than by comparing; nothing
    // when a row is no NumericTreeWidgetItem with a count.
    static std::optional<std::vector<qsizetype>> orderByCount(const QList<QTreeWidgetItem*>& rows,
                                                              Qt::SortOrder order);

private:
    class Texts;

    NumericTreeWidgetItem() = default;
    static NumericTreeWidgetItem* make(const QString& channel, const QString& userCount, const QString& topic,
                                       std::optional<qint32> count);
    Texts texts() const;
    bool keepsOwnText(int column) const;
    // This row's own text of column; nothing for a column the base item keeps.
    std::optional<QString> ownText(int column) const;
    // The base item's comparison rules, for a row of another kind.
    bool lessThanItem(const QTreeWidgetItem& other, int column) const;

    qint32 m_count = 0;
    bool m_countRead = false;     // m_count is the Qt::UserRole value
    bool m_countTextKept = false; // the count text is not the count in decimal
    bool m_ascii = false;         // every own text is ASCII
    quint8 m_setLater = 0;        // a bit per column whose text the base item keeps
};
