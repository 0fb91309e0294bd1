#include "ChatLog.h"

#include "ChatView.h"

#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

ChatLog::ChatLog(ChatView* view, int columns)
    : QObject(view)
    , m_view(view)
    , m_columns(columns)
    , m_rowFormat(rowFormat())
    , m_cursor(view->document())
{
    QTextDocument* document = view->document();
    // A read-only log needs no undo history; keeping one costs memory per row.
    document->setUndoRedoEnabled(false);

    // The document's first block is the empty first row.
    m_cursor.movePosition(QTextCursor::End);
    m_cursor.setBlockFormat(m_rowFormat);

    if (m_columns > 2)
        view->setColumnRule(TimeWidth + NickWidth - 1);
}

ChatLog::~ChatLog()
{
    if (m_editOpen)
        m_cursor.endEditBlock();
}

QTextBlockFormat ChatLog::rowFormat() const
{
    // The first line starts at the time column; wrapped lines start where the
    // message column does, as inside a table cell.
    const int messageStart = (m_columns > 2 ? TimeWidth + NickWidth : TimeWidth) + CellPadding;
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    format.setLeftMargin(messageStart);
    format.setTextIndent(CellPadding - messageStart);
    format.setTopMargin(CellPadding);
    format.setBottomMargin(CellPadding);

    QList<QTextOption::Tab> stops;
    if (m_columns > 2)
        stops << QTextOption::Tab(TimeWidth + NickWidth - CellPadding, QTextOption::RightTab);
    stops << QTextOption::Tab(messageStart, QTextOption::LeftTab);
    format.setTabPositions(stops);
    return format;
}

void ChatLog::openEdit()
{
    if (m_editOpen)
        return;
    m_cursor.beginEditBlock();
    m_editOpen = true;
    QTimer::singleShot(0, this, &ChatLog::flush);
}

QTextCursor& ChatLog::appendRow(const QString& firstColumn, const QTextCharFormat& format)
{
    openEdit();
    // Moving to the end costs a layout lookup; the cursor is normally there.
    if (!m_cursor.atEnd())
        m_cursor.movePosition(QTextCursor::End);
    // The row's paragraph separator goes in with its first column, one
    // insertion fewer per row; the new block takes the last row's format.
    m_cursor.insertText(QChar(QChar::ParagraphSeparator) + firstColumn, format);
    ++m_rows;
    return m_cursor;
}

void ChatLog::appendRowsOf(ChatLog& other)
{
    other.flush();
    if (other.m_rows == 0)
        return;
    // Everything after the other log's empty first row: each row starts
    // with its paragraph separator, as appendRow writes it.
    QTextCursor source(other.m_view->document());
    source.movePosition(QTextCursor::Start);
    source.movePosition(QTextCursor::EndOfBlock);
    source.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QTextDocumentFragment rows = source.selection();

    openEdit();
    if (!m_cursor.atEnd())
        m_cursor.movePosition(QTextCursor::End);
    m_cursor.insertFragment(rows);
    m_rows += other.m_rows;
}

void ChatLog::flush()
{
    if (!m_editOpen)
        return;
    m_editOpen = false;
    m_cursor.endEditBlock();
    m_view->scrollToEnd();
}
