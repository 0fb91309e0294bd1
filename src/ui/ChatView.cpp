#include "ChatView.h"

#include "ChatLayout.h"
#include "ChatLog.h"
#include "RichText.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QtMath>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace {

// How often a view follows a flood of new rows.
constexpr qint64 FrameMs = 16;

// QTextBrowser finds the link under the pointer through formatAt(), which asks
// every row before the pointer for its rectangle and so lays all of them out:
// seconds for a long log, again after every change of width. While it handles
// a pointer event its own lookup is off, and the view finds links through the
// layout's hit test instead.
class QtLinkLookupOff
{
public:
    explicit QtLinkLookupOff(QTextEdit* view)
        : m_view(view)
        , m_flags(view->textInteractionFlags())
    {
        view->setTextInteractionFlags(m_flags & ~Qt::LinksAccessibleByMouse);
    }
    ~QtLinkLookupOff() { m_view->setTextInteractionFlags(m_flags); }
    QtLinkLookupOff(const QtLinkLookupOff&) = delete;
    QtLinkLookupOff& operator=(const QtLinkLookupOff&) = delete;

    bool linksByMouse() const { return m_flags.testFlag(Qt::LinksAccessibleByMouse); }

private:
    QTextEdit* m_view;
    Qt::TextInteractionFlags m_flags;
};

} // namespace

ChatView::ChatView(QWidget* parent)
    : QTextBrowser(parent)
    , m_layout(new ChatLayout(document()))
{
    m_layout->setPaintDevice(viewport());
    document()->setDocumentLayout(m_layout);
    const QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_atEnd = value == bar->maximum(); });
}

void ChatView::showNewRows(Follow pace)
{
    if (!m_atEnd)
        return;
    const qint64 since = m_sinceEndShown.isValid() ? m_sinceEndShown.elapsed() : FrameMs;
    if (pace == Follow::Now || since >= FrameMs) {
        scrollToEnd();
        return;
    }
    if (!m_followTimer.isActive())
        m_followTimer.start(int(FrameMs - since), this);
}

void ChatView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_followTimer.timerId()) {
        QTextBrowser::timerEvent(event);
        return;
    }
    m_followTimer.stop();
    if (m_atEnd)
        scrollToEnd();
}

QSize ChatView::minimumSizeHint() const
{
    constexpr int MessageCharacters = 30;
    constexpr int Rows = 4;
    const QFontMetrics metrics(font());
    const int columns = ChatLog::TimeWidth + ChatLog::NickWidth + 2 * ChatLog::CellPadding;
    const int margins = 2 * qCeil(document()->documentMargin());
    const QSize content(columns + MessageCharacters * metrics.averageCharWidth() + margins,
                        Rows * (metrics.lineSpacing() + 2 * ChatLog::CellPadding) + margins);
    // The frame, the sheet's padding and the scroll bars come on top.
    return QTextBrowser::minimumSizeHint() + content;
}

void ChatView::scrollToEnd()
{
    // A background tab's view has no height to fill, and is laid out again
    // for its width when its tab is shown: a server opening many tabs would
    // pay for rows nobody sees.
    if (!isVisibleTo(window())) {
        m_endWhenShown = true;
        return;
    }
    m_endWhenShown = false;
    m_followTimer.stop();
    m_sinceEndShown.start();
    m_layout->layoutLastRows(viewport()->height());
    // The cursor stays at the end as rows come in after it. Setting it again,
    // or only making a cursor there, would have the block's own layout laid
    // out, and kept as long as the block.
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || cursor.position() != document()->characterCount() - 1) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    // A new width lays every row out afresh; a reader at the end stays there.
    const bool atEnd = m_atEnd;
    QTextBrowser::resizeEvent(event);
    if (atEnd)
        scrollToEnd();
}

void ChatView::showEvent(QShowEvent* event)
{
    QTextBrowser::showEvent(event);
    if (m_endWhenShown)
        scrollToEnd();
}

void ChatView::hideEvent(QHideEvent* event)
{
    QTextBrowser::hideEvent(event);
    m_layout->releaseLines();
}

void ChatView::scrollContentsBy(int dx, int dy)
{
    // Scrolling back by less than a page: the rows coming into view at the
    // top take their real heights before they are painted, and the scroll
    // value takes up their growth, so that the rows already in view move by
    // the step alone.
    if (m_takingUpGrowth)
        return; // the pixels move by the step below
    QScrollBar* bar = verticalScrollBar();
    if (dy > 0 && dy < viewport()->height()) {
        m_growthNotTakenUp += m_layout->layoutRowsAbove(bar->value() + dy, dy);
        const int shift = qRound(m_growthNotTakenUp);
        m_growthNotTakenUp -= shift;
        if (shift != 0) {
            m_takingUpGrowth = true;
            bar->setValue(bar->value() + shift);
            m_takingUpGrowth = false;
        }
    }
    QTextBrowser::scrollContentsBy(dx, dy);
}

QPointF ChatView::documentPoint(const QPointF& viewportPoint) const
{
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QString ChatView::linkAt(const QPointF& viewportPoint) const
{
    return m_layout->charFormatAt(documentPoint(viewportPoint)).anchorHref();
}

void ChatView::mousePressEvent(QMouseEvent* event)
{
    const QtLinkLookupOff lookupOff(this);
    const bool mayFollow = lookupOff.linksByMouse() && event->button() == Qt::LeftButton;
    m_pressedLink = mayFollow ? linkAt(event->position()) : QString();
    QTextBrowser::mousePressEvent(event);
}

void ChatView::mouseMoveEvent(QMouseEvent* event)
{
    const QtLinkLookupOff lookupOff(this);
    if (lookupOff.linksByMouse())
        hoverLink(linkAt(event->position()));
    // Without a button pressed QTextBrowser would only look for list markers,
    // walking every row's format; chat rows have none.
    if (event->buttons() == Qt::NoButton)
        return;
    QTextBrowser::mouseMoveEvent(event);
}

void ChatView::mouseReleaseEvent(QMouseEvent* event)
{
    const QtLinkLookupOff lookupOff(this);
    QTextBrowser::mouseReleaseEvent(event);
    const QString pressed = std::exchange(m_pressedLink, QString());
    if (!lookupOff.linksByMouse() || event->button() != Qt::LeftButton || pressed.isEmpty())
        return;
    // A press that became a selection follows nothing.
    if (linkAt(event->position()) == pressed && !textCursor().hasSelection())
        activateLink(pressed);
}

bool ChatView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTextBrowser::viewportEvent(event);
    // The whole text of a column cut short, from the character under the
    // pointer itself; a nickname is the server's text, never markup.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = m_layout->charFormatAt(documentPoint(help->pos())).toolTip();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), literalToolTip(tip), viewport());
    return true;
}

QMimeData* ChatView::createMimeDataFromSelection() const
{
    // What is copied or dragged is the text as written, without the marks
    // that set a right-to-left column apart, and in its rich form with the
    // look of the rows, which their text's formats do not hold.
    QMimeData* data = QTextBrowser::createMimeDataFromSelection();
    const QString text = data->text(); // fills in every form of the selection
    data->setHtml(ChatLog::selectionWithLooks(textCursor()).toHtml());
    // An office document would lack the look, and keep the marks.
    for (const QString& format : data->formats()) {
        if (!format.startsWith(QLatin1String("text/")))
            data->removeFormat(format);
    }
    const auto isMark = [](QChar c) { return c == ChatLog::IsolateStart || c == ChatLog::IsolateEnd; };
    if (std::none_of(text.cbegin(), text.cend(), isMark))
        return data;
    for (const QString& format : data->formats()) {
        QString content = QString::fromUtf8(data->data(format));
        content.removeIf(isMark);
        data->setData(format, content.toUtf8());
    }
    return data;
}

void ChatView::hoverLink(const QString& href)
{
    if (href == m_hoveredLink)
        return;
    m_hoveredLink = href;
    if (href.isEmpty()) {
        viewport()->setCursor(m_cursorOffLinks);
        emit highlighted(QUrl());
        return;
    }
    if (viewport()->cursor().shape() != Qt::PointingHandCursor)
        m_cursorOffLinks = viewport()->cursor();
    viewport()->setCursor(Qt::PointingHandCursor);
    emit highlighted(QUrl(href));
}

void ChatView::activateLink(const QString& href)
{
    // As QTextBrowser follows a link: outside addresses go to the desktop
    // when the view opens external links, the rest become its source.
    const QUrl url(href);
    const bool local = url.scheme() == QLatin1String("file") || url.scheme() == QLatin1String("qrc");
    if (openLinks() && openExternalLinks() && !local && !url.isRelative()) {
        QDesktopServices::openUrl(url);
        return;
    }
    emit anchorClicked(url);
    if (openLinks())
        setSource(url);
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
    const QRectF first = m_layout->rowRect(document()->firstBlock());
    const QRectF last = m_layout->rowRect(document()->lastBlock());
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
