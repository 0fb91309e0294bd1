/*
 * Splits a chat tab's document back into rows and columns at ChatLog::ColumnSeparator. The
 * constructor flushes the tab's table once and keeps the document pointer; the row readers then
 * walk the document anew on each call, through blocks(). pointOverColumn and toolTipAt work on the
 * view instead, the first giving a viewport point that the second can take.
 */
#include "ChatRows.h"

#include "ChatLayout.h"
#include "ChatLog.h"
#include "ChatView.h"
#include "TabInfo.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

ChatRows::ChatRows(const TabInfo& tab)
    : m_serverTab(tab.kind == TabKind::Server)
{
    if (!tab.chatView)
        return;
    if (tab.table)
        tab.table->flush();
    m_document = tab.chatView->document();
}

QString ChatRows::text() const
{
    return m_document ? m_document->toPlainText() : QString();
}

QList<QTextBlock> ChatRows::blocks() const
{
    QList<QTextBlock> out;
    if (m_document)
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
            out << block;
    return out;
}

int ChatRows::count() const
{
    // Leaves out the empty first row; without a document there are no blocks, and qMax turns the
    // -1 into 0.
    return qMax(0, int(blocks().size()) - 1);
}

QStringList ChatRows::cells(int row) const
{
    const QList<QTextBlock> all = blocks();
    if (row < 0 || row >= all.size())
        return {};
    return all.at(row).text().split(ChatLog::ColumnSeparator);
}

QTextCharFormat ChatRows::formatAt(int row, int col) const
{
    const QTextBlock block = blocks().value(row);
    const QStringList columns = block.text().split(ChatLog::ColumnSeparator);
    // Each column passed adds its length and one for the separator: with "12:00", "bob" and " hi",
    // column 2 starts at 5 + 1 + 3 + 1 = 10.
    int offset = 0;
    for (int c = 0; c < col && c < columns.size(); ++c)
        offset += int(columns.at(c).size()) + 1;
    return ChatLog::shownFormat(block, offset);
}

QStringList ChatRows::senderAndText() const
{
    QStringList out;
    for (const QTextBlock& block : blocks()) {
        const QStringList columns = block.text().split(ChatLog::ColumnSeparator);
        if (columns.size() < 2)
            continue; // the empty first row
        QString message = columns.last();
        // Takes off one space only, so further indentation stays part of the message.
        if (!m_serverTab && message.startsWith(QLatin1Char(' ')))
            message.remove(0, 1);
        const QString nick = columns.size() >= 3 ? columns.at(1).trimmed() : QString();
        out << nick + QLatin1Char('|') + message;
    }
    return out;
}

QStringList ChatRows::timestamps() const
{
    QStringList out;
    for (const QTextBlock& block : blocks()) {
        const QStringList columns = block.text().split(ChatLog::ColumnSeparator);
        if (columns.size() >= 2)
            out << columns.first().trimmed();
    }
    return out;
}

QPoint pointOverColumn(ChatView* view, int row, int col)
{
    const QTextBlock block = view->document()->findBlockByNumber(row);
    const QRectF rect = view->chatLayout()->blockBoundingRect(block); // lays the row out
    const QTextLine line = block.layout()->lineAt(0);
    const QString text = block.text();
    const int firstTab = int(text.indexOf(ChatLog::ColumnSeparator));
    const int lastTab = int(text.lastIndexOf(ChatLog::ColumnSeparator));
    // With separators at x 60 and 140 and the text after the first starting at 80, column 0 gives
    // 30 and any other (80 + 140) / 2 = 110.
    const qreal x = col == 0 ? line.cursorToX(firstTab) / 2
                             : (line.cursorToX(firstTab + 1) + line.cursorToX(lastTab)) / 2;
    // From document to viewport coordinates; a row scrolled out of sight gives a point outside the
    // viewport.
    return QPoint(qRound(rect.left() + x) - view->horizontalScrollBar()->value(),
                  qRound(rect.top() + line.height() / 2) - view->verticalScrollBar()->value());
}

QString toolTipAt(ChatView* view, const QPoint& at)
{
    // A tip shown before hides after a short delay.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return QStringLiteral("(a tip stays)");
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    // Delivered before sendEvent returns, so the tip can be read right after.
    QCoreApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
