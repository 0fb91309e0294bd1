#pragma once

// Reads a chat tab back the way it shows: row by row and column by column
// (time, sender, message; rows without sender have no sender column). The
// rows written so far are flushed into the view first.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>

class ChatView;
class QPoint;
class QTextDocument;
struct TabInfo;

class ChatRows
{
public:
    // The rows of tab; the server tab has no sender column.
    explicit ChatRows(const TabInfo& tab);

    // Null for a tab without chat view.
    QTextDocument* document() const { return m_document; }
    QString text() const;
    // Every block of the view, the empty first row included.
    QList<QTextBlock> blocks() const;
    // Rows written (the empty first row not counted).
    int count() const;
    // The columns of row n (1 = first message; 0 is the empty first row).
    QStringList cells(int row) const;
    // The format the first character of column col in row n shows with.
    QTextCharFormat formatAt(int row, int col) const;
    // Every row as "nick|message" (nick empty for rows without sender).
    QStringList senderAndText() const;
    // The time column of every row.
    QStringList timestamps() const;

private:
    QTextDocument* m_document = nullptr;
    bool m_serverTab = false;
};

// The middle of column col (0 time, 1 nickname) of row n (1 = first message)
// in the view's viewport, as shown now.
QPoint pointOverColumn(ChatView* view, int row, int col);
// What the view shows as tool tip with the pointer resting at a point of
// its viewport; empty when it shows none.
QString toolTipAt(ChatView* view, const QPoint& at);
