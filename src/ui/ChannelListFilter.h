#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QByteArray;
class QTreeWidget;
class QTreeWidgetItem;

// The search filter of the channel list: shows a row exactly when its
// channel name or topic contains the text, ignoring case.
//
// A keystroke must answer quickly over 100,000 rows, and reading item texts
// through the model costs more than the search itself: the rows of the list
// are searched in their own compact texts instead, and only the rows whose
// shown state changes are touched. The rows are searched in the order they
// lie in memory, which a sort has nothing to do with: one after the other,
// they come from memory at its pace. Which rows are hidden, and that order,
// are kept here, read from the view again once rows came, went or moved.
class ChannelListFilter : public QObject
{
    Q_OBJECT

public:
    // A child of the tree.
    explicit ChannelListFilter(QTreeWidget* tree, int channelColumn, int topicColumn);
    ~ChannelListFilter() override;

    void apply(const QString& text);

private:
    bool matches(QTreeWidgetItem* item, const QByteArray& foldedNeedle, const QString& text) const;
    void readRows();

    QTreeWidget* m_tree;
    int m_channelColumn;
    int m_topicColumn;
    struct Row
    {
        QTreeWidgetItem* item;
        int row;
    };
    std::vector<Row> m_byAddress; // every row, in the order the items lie in memory
    std::vector<bool> m_hidden; // each row's state as last set
    bool m_rowsValid = false;
};
