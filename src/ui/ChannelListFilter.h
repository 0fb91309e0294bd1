#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

class NumericTreeWidgetItem;
class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;

// The search filter of the channel list: shows a row exactly when its
// channel name or topic contains the text, ignoring case.
//
// A keystroke must answer quickly over 100,000 rows, and reading item texts
// through the model costs more than the search itself. So the filter keeps
// the case-folded texts of every row as UTF-8 in one buffer, each row's
// entry folded once, as the row is made (addRow()) while its texts are at
// hand; a keystroke searches the buffer once and touches only the rows
// whose shown state changes. Which row holds which entry is indexed again
// after the rows move (refresh(), or the next keystroke).
class ChannelListFilter : public QObject
{
    Q_OBJECT

public:
    // Follows the tree's rows from now on; a child of the tree.
    explicit ChannelListFilter(QTreeWidget* tree, int channelColumn, int topicColumn);
    ~ChannelListFilter() override;

    // Folds the texts of a row that is to go into the tree; they are final.
    void addRow(NumericTreeWidgetItem* row);
    void apply(const QString& text);
    // Indexes the rows now unless the index is up to date.
    void refresh();

private:
    int addEntry(const QString& channel, const QString& topic);
    int entryOf(QTreeWidgetItem* item);
    void forgetEntries(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void forgetAll();
    void build();
    // The rows whose texts hold needle, as a flag per row.
    std::vector<bool> matches(const QByteArray& needle) const;

    QTreeWidget* m_tree;
    int m_channelColumn;
    int m_topicColumn;
    // Each entry: folded channel name, NUL, folded topic, NUL; in the order
    // they were added.
    QByteArray m_texts;
    std::vector<qsizetype> m_entryStarts;
    std::vector<int> m_entryRows;                    // the row of each entry, -1 for none
    QHash<const QTreeWidgetItem*, int> m_otherRows;  // the entries of rows of other kinds
    std::vector<bool> m_hidden;                      // each row's state as last set
    bool m_valid = false;
};
