#include "ChatView.h"

#include "ChatLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

ChatView::ChatView(QWidget* parent)
    : QTextBrowser(parent)
    , m_layout(new ChatLayout(document()))
{
    m_layout->setPaintDevice(viewport());
    document()->setDocumentLayout(m_layout);
}

void ChatView::scrollToEnd()
{
    m_layout->layoutLastRows(viewport()->height());
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    // A new width lays every row out afresh; a reader at the end stays there.
    const QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextBrowser::resizeEvent(event);
    if (atEnd)
        scrollToEnd();
}

void ChatView::setColumnRule(qreal x)
{
    m_ruleX = x;
    viewport()->update();
}

void ChatView::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    if (m_ruleX < 0)
        return;

    // The rule runs from the first row to the end of the last one, like the
    // cell borders of a column.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QRectF first = layout->blockBoundingRect(document()->firstBlock());
    const QRectF last = layout->blockBoundingRect(document()->lastBlock());
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const qreal x = first.left() + m_ruleX - dx;
    const qreal top = first.top() - dy;
    const qreal bottom = last.bottom() - dy;
    if (bottom <= top)
        return;

    QPainter painter(viewport());
    painter.setPen(QPen(QColor(136, 136, 136), 1));
    painter.drawLine(QPointF(x + 0.5, qMax<qreal>(top, 0)),
                     QPointF(x + 0.5, qMin<qreal>(bottom, viewport()->height())));
}
