#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;

// The search filter of the channel list: shows a row exactly when its
// channel name or topic contains the text, ignoring case.
//
// A keystroke must answer quickly over 100,000 rows, and reading item texts
// through the model costs more than the search itself. So the filter keeps
// the case-folded texts of every row, taken as rows arrive, laid out side by
// side in table order (rebuilt after a sort), with each row's shown state, so
// that a keystroke touches only the rows whose state changes.
class ChannelListFilter : public QObject
{
    Q_OBJECT

public:
    // Follows the tree's rows from now on; a child of the tree.
    explicit ChannelListFilter(QTreeWidget* tree, int channelColumn, int topicColumn);
    ~ChannelListFilter() override;

    void apply(const QString& text);

private:
    struct Entry
    {
        QString channel;
        QString topic;
        bool hidden = false;
    };
    struct RowText
    {
        qsizetype channel = 0; // start in rowTexts; the topic follows it
        qsizetype topic = 0;
        qsizetype end = 0;
        Entry* entry = nullptr;
    };

    Entry entryFor(const QTreeWidgetItem* item) const;
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void forgetAll();
    void layOutRows();

    QTreeWidget* m_tree;
    int m_channelColumn;
    int m_topicColumn;
    QHash<const QTreeWidgetItem*, Entry> m_entries;
    bool m_entriesStale = false; // texts may have changed: read them again
    QString m_rowTexts;          // the folded texts of every row, in table order
    qsizetype m_rowTextsSize = 0; // of the last layout, to reserve the next
    QList<RowText> m_rows;
    bool m_rowsValid = false;
};
