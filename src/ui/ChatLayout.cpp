#include "ChatLayout.h"

#include "ChatLog.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <climits>

namespace {

// Rows keeping their lines: more than a tall window shows, a few hundred
// kilobytes at most.
constexpr qsizetype LinedRows = 256;
// Rows between two kept tops: a top is found by walking at most this many
// rows down from one.
constexpr int RowsPerTop = 64;

} // namespace

ChatLayout::ChatLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
}

void ChatLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    Q_UNUSED(charsAdded);
    const QTextBlock first = document()->findBlock(from);
    const int firstIndex = (from <= 0 || !first.isValid()) ? 0 : first.blockNumber();
    if (firstIndex == 0) {
        // A new page width or default font changes every row.
        m_width = document()->pageSize().width();
        m_lineEstimate = 0;
        m_estimateMeasured = false;
    }
    const int changed = qMin(firstIndex, int(m_rows.size()));
    resetRows(changed);
    reportSize();
    // Rows written below what the view shows need no painting.
    if (changed == 0 || changed >= m_rows.size())
        emit update();
    else
        emit update(QRectF(0, topOf(changed) - topMargin(m_rows[changed]), qMax<qreal>(m_width, 0) + 1, 1e9));
}

void ChatLayout::resetRows(int first)
{
    // Rows from first on are laid out anew; their lines go.
    m_lined.removeIf([this, first](int index) {
        if (index < first)
            return false;
        releaseLines(index);
        return true;
    });
    m_blockLined.removeIf([this, first](int index) {
        if (index < first)
            return false;
        releaseBlockLines(index);
        return true;
    });
    const int count = document()->blockCount();
    m_rows.resize(count);
    QTextBlock block = document()->findBlockByNumber(first);
    // Rows mostly share one block format; its margins are read once.
    int formatIndex = -1;
    quint16 margins = 0;
    for (int i = first; i < count && block.isValid(); ++i, block = block.next()) {
        if (block.blockFormatIndex() != formatIndex) {
            formatIndex = block.blockFormatIndex();
            const QTextBlockFormat format = block.blockFormat();
            margins = marginsIndex(Margins{format.topMargin(), format.bottomMargin()});
        }
        Row& row = m_rows[i];
        row = Row();
        row.margins = margins;
    }
    if (m_lineEstimate <= 0)
        m_lineEstimate = QFontMetricsF(document()->defaultFont()).lineSpacing();
    invalidateTops(first);
}

quint16 ChatLayout::marginsIndex(const Margins& margins)
{
    const qsizetype known = m_margins.indexOf(margins);
    if (known >= 0)
        return quint16(known);
    // Rows of more kinds than this share the last one's margins; a chat
    // log's rows are of one kind.
    if (m_margins.size() > 0xFFFF)
        return quint16(m_margins.size() - 1);
    m_margins.append(margins);
    return quint16(m_margins.size() - 1);
}

qreal ChatLayout::layOut(QTextLayout* layout, const QTextBlock& block) const
{
    // The same placement as Qt's document layout gives a block: the first
    // line starts at the text indent, the others at the left margin.
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    option.setTabs(format.tabPositions());
    if (format.hasProperty(QTextFormat::BlockAlignment))
        option.setAlignment(format.alignment());
    const qreal width = m_width;
    if (width < 0 || format.nonBreakableLines())
        option.setWrapMode(QTextOption::ManualWrap);

    const qreal margin = document()->documentMargin();
    const qreal left = format.leftMargin();
    const qreal available = width > 0 ? width - 2 * margin - left - format.rightMargin()
                                      : qreal(INT_MAX);

    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    bool firstLine = true;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const qreal indent = firstLine ? format.textIndent() : 0;
        firstLine = false;
        line.setLineWidth(available - indent);
        line.setPosition(QPointF(left + indent, y));
        y += line.height();
    }
    layout->endLayout();
    return y;
}

std::unique_ptr<QTextLayout> ChatLayout::rowLayout(const QTextBlock& block) const
{
    // A layout of the block's text alone, not of the block: the formats of
    // a block's layout are a change of the document, which would have every
    // row after it laid out again. It takes the formats the document gives
    // the text, and the look of the row's columns over them.
    auto layout = std::make_unique<QTextLayout>(block.text(), document()->defaultFont(), paintDevice());
    QList<QTextLayout::FormatRange> formats;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        QTextLayout::FormatRange range;
        range.start = fragment.position() - block.position();
        range.length = fragment.length();
        range.format = fragment.charFormat();
        formats << range;
    }
    formats << ChatLog::columnFormats(block);
    layout->setFormats(formats);
    // Without its glyphs the layout shapes its text again at every paint,
    // colour emoji decoded anew; only rows laid out last keep a layout.
    layout->setCacheEnabled(true);
    return layout;
}

bool ChatLayout::ensureLaidOut(const QTextBlock& block, int index)
{
    Row& row = m_rows[index];
    if (row.lined)
        return false;

    std::unique_ptr<QTextLayout> owned = rowLayout(block);
    const qreal y = layOut(owned.get(), block);
    const QTextLayout* layout = owned.get();
    keepLines(index, std::move(owned));

    const qreal before = rowHeight(row);
    row.height = float(y);
    row.laidOut = true;
    // Unseen rows count as one plain line; the shortest one-line row seen
    // is the best guess for that (emoji make some rows taller).
    if (layout->lineCount() == 1 && (!m_estimateMeasured || y < m_lineEstimate)) {
        const bool changed = m_lineEstimate != y;
        m_lineEstimate = y;
        m_estimateMeasured = true;
        if (changed)
            invalidateTops(0);
    }
    if (row.height == before)
        return false;
    invalidateTops(index + 1);
    return true;
}

void ChatLayout::keepLines(int index, std::unique_ptr<QTextLayout> layout)
{
    m_rows[index].lined = true;
    m_layouts[index] = std::move(layout);
    m_lined.append(index);
    if (m_lined.size() <= LinedRows)
        return;
    releaseLines(m_lined.takeFirst());
}

void ChatLayout::releaseLines(int index)
{
    if (index < m_rows.size())
        m_rows[index].lined = false;
    m_layouts.erase(index);
}

void ChatLayout::keepBlockLines(int index)
{
    m_blockLined.append(index);
    if (m_blockLined.size() <= LinedRows)
        return;
    releaseBlockLines(m_blockLined.takeFirst());
}

void ChatLayout::releaseBlockLines(int index)
{
    const QTextBlock block = document()->findBlockByNumber(index);
    if (!block.isValid())
        return;
    // The layout object stays with its block; its lines, its glyphs (which
    // the cursor's position shapes) and its tab stops go. An empty layout
    // gives its glyphs back at its end.
    QTextLayout* layout = block.layout();
    layout->beginLayout();
    layout->endLayout();
    layout->setTextOption(QTextOption());
}

void ChatLayout::releaseLines()
{
    for (const int index : m_lined)
        releaseLines(index);
    m_lined.clear();
    for (const int index : m_blockLined)
        releaseBlockLines(index);
    m_blockLined.clear();
}

void ChatLayout::invalidateTops(int index)
{
    m_topsValidUpTo = qMin(m_topsValidUpTo, index);
    if (m_walkedRow >= m_topsValidUpTo)
        m_walkedRow = -1;
}

qreal ChatLayout::walkTops(int from, qreal top, int to) const
{
    // As in Qt's layout, adjacent rows share the larger of their vertical
    // margins, and the first row's top margin is not added.
    for (int i = from; i < to; ++i) {
        const Row& row = m_rows[i];
        top += rowHeight(row) + qMax(bottomMargin(row), topMargin(m_rows[i + 1]));
    }
    return top;
}

qreal ChatLayout::topOf(int index)
{
    if (m_rows.isEmpty())
        return document()->documentMargin();
    m_tops.resize((m_rows.size() + RowsPerTop - 1) / RowsPerTop);
    // The kept tops of rows before m_topsValidUpTo are valid.
    int known = (m_topsValidUpTo + RowsPerTop - 1) / RowsPerTop;
    if (known == 0) {
        m_tops[0] = document()->documentMargin();
        known = 1;
    }
    const int chunk = index / RowsPerTop;
    for (int c = known; c <= chunk; ++c)
        m_tops[c] = walkTops((c - 1) * RowsPerTop, m_tops[c - 1], c * RowsPerTop);
    m_topsValidUpTo = qMax(m_topsValidUpTo, index + 1);

    // Rows are mostly asked for one after the other: the walk goes on from
    // the last one when it is on the way.
    const int chunkStart = chunk * RowsPerTop;
    const bool onTheWay = m_walkedRow >= chunkStart && m_walkedRow <= index;
    const qreal top = onTheWay ? walkTops(m_walkedRow, m_walkedTop, index)
                               : walkTops(chunkStart, m_tops[chunk], index);
    m_walkedRow = index;
    m_walkedTop = top;
    return top;
}

int ChatLayout::rowAt(qreal y)
{
    if (m_rows.isEmpty())
        return -1;
    const int last = int(m_rows.size()) - 1;
    topOf(last); // every kept top valid
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
    const int chunk = qMax(0, int(after - m_tops.cbegin()) - 1);
    int row = chunk * RowsPerTop;
    qreal top = m_tops[chunk];
    const int chunkEnd = qMin(last, row + RowsPerTop - 1);
    while (row < chunkEnd) {
        const qreal next = walkTops(row, top, row + 1);
        if (y < next)
            break;
        top = next;
        ++row;
    }
    m_walkedRow = row;
    m_walkedTop = top;
    return row;
}

QTextLayout* ChatLayout::placedLayout(const QTextBlock& block, int index)
{
    if (ensureLaidOut(block, index))
        scheduleSizeReport();
    QTextLayout* layout = m_layouts.at(index).get();
    layout->setPosition(QPointF(document()->documentMargin(), topOf(index)));
    return layout;
}

void ChatLayout::draw(QPainter* painter, const PaintContext& context)
{
    int index = rowAt(context.clip.isValid() ? context.clip.top() : 0);
    if (index < 0)
        return;
    const qreal bottom = context.clip.isValid() ? context.clip.bottom() : documentSize().height();
    const QPen textPen(context.palette.color(QPalette::Text));
    for (QTextBlock block = document()->findBlockByNumber(index);
         block.isValid() && index < m_rows.size(); block = block.next(), ++index) {
        // Checked again for each row, since laying out the one before may have pushed this one
        // past the clip; rows beyond it stay unlaid.
        if (topOf(index) > bottom)
            break;
        QTextLayout* layout = placedLayout(block, index);
        painter->setPen(textPen);
        layout->draw(painter, QPointF(), selectionsIn(block, context), context.clip);
        const int cursor = context.cursorPosition - block.position();
        // The block's length counts its separator, so a cursor after the last character is still
        // drawn. A negative cursorPosition, meaning no cursor, matches no block.
        if (cursor >= 0 && cursor < block.length())
            layout->drawCursor(painter, QPointF(), cursor);
    }
}

QList<QTextLayout::FormatRange> ChatLayout::selectionsIn(const QTextBlock& block,
                                                         const PaintContext& context)
{
    QList<QTextLayout::FormatRange> ranges;
    const int start = block.position();
    const int end = start + block.length();
    for (const Selection& selection : context.selections) {
        const int from = qMax(selection.cursor.selectionStart(), start);
        const int to = qMin(selection.cursor.selectionEnd(), end);
        // Drops empty selections and those outside the block. For a block at 100 of length 20, a
        // selection from 90 to 110 becomes start 0, length 10.
        if (from >= to)
            continue;
        QTextLayout::FormatRange range;
        range.start = from - start;
        range.length = to - from;
        range.format = selection.format;
        ranges << range;
    }
    return ranges;
}

// Lays out only the row found. A fuzzy hit above the lines gives the row's start and one below
// them its end; an exact hit must lie on a line's text, else the result is -1.
int ChatLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    auto* self = const_cast<ChatLayout*>(this);
    const int index = self->rowAt(point.y());
    if (index < 0)
        return -1;
    const QTextBlock block = document()->findBlockByNumber(index);
    if (!block.isValid())
        return -1;
    const QTextLayout* layout = self->placedLayout(block, index);
    const QPointF p = point - layout->position();

    int offset = 0;
    bool exact = false;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF rect = line.naturalTextRect();
        // The line lies below the point: the offset stays at the end of the line above, or at 0 if
        // there is none.
        if (rect.top() > p.y()) {
            offset = qMin(offset, line.textStart());
        } else if (rect.bottom() <= p.y()) {
            offset = qMax(offset, line.textStart() + line.textLength());
        } else {
            exact = rect.left() <= p.x() && rect.right() >= p.x();
            // A link must be hit over the whole of its last character.
            offset = line.xToCursor(p.x(), accuracy == Qt::ExactHit
                                               ? QTextLine::CursorOnCharacter
                                               : QTextLine::CursorBetweenCharacters);
            break;
        }
    }
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    return block.position() + offset;
}

QTextCharFormat ChatLayout::charFormatAt(const QPointF& point) const
{
    const int position = hitTest(point, Qt::ExactHit);
    if (position < 0)
        return QTextCharFormat();
    const QTextBlock block = document()->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
    }
    // The position can be that of the block separator, which belongs to no fragment.
    return QTextCharFormat();
}

QSizeF ChatLayout::documentSize() const
{
    auto* self = const_cast<ChatLayout*>(this);
    const qreal margin = document()->documentMargin();
    qreal height = 2 * margin;
    if (!m_rows.isEmpty()) {
        const int last = int(m_rows.size()) - 1;
        // The last row's top already includes the upper document margin, and its bottom margin is
        // not added: top 40, height 16 and margin 4 give 60. Rows not laid out count with the
        // estimate, so the result changes as they are placed.
        height = self->topOf(last) + rowHeight(m_rows[last]) + margin;
    }
    return QSizeF(qMax<qreal>(m_width, 0), height);
}

QRectF ChatLayout::frameBoundingRect(QTextFrame* frame) const
{
    Q_UNUSED(frame);
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF ChatLayout::rowRect(const QTextBlock& block)
{
    if (!block.isValid() || block.document() != document())
        return QRectF();
    const int index = block.blockNumber();
    if (index >= m_rows.size())
        return QRectF();
    const QTextLayout* layout = placedLayout(block, index);
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

QRectF ChatLayout::blockBoundingRect(const QTextBlock& block) const
{
    auto* self = const_cast<ChatLayout*>(this);
    const QRectF rect = self->rowRect(block);
    if (rect.isNull())
        return rect;
    // Qt's text control reads the block's own layout for the cursor and the
    // selection it shows: the blocks it asks for get their lines there too.
    // The columns' look is left out there: it moves no line.
    QTextLayout* own = block.layout();
    if (own->lineCount() == 0) {
        layOut(own, block);
        self->keepBlockLines(block.blockNumber());
    }
    own->setPosition(rect.topLeft());
    return rect;
}

void ChatLayout::layoutLastRows(qreal height)
{
    qreal filled = 0;
    int index = int(m_rows.size()) - 1;
    for (QTextBlock block = document()->lastBlock(); block.isValid() && index >= 0 && filled < height;
         block = block.previous(), --index) {
        ensureLaidOut(block, index);
        filled += m_rows[index].height + topMargin(m_rows[index]);
    }
    reportSize();
}

qreal ChatLayout::layoutRowsAbove(qreal y, qreal height)
{
    const int below = rowAt(y);
    if (below <= 0)
        return 0;
    const qreal topBefore = topOf(below);
    qreal filled = 0;
    int index = below - 1;
    for (QTextBlock block = document()->findBlockByNumber(index); block.isValid() && index >= 0 && filled < height;
         block = block.previous(), --index) {
        ensureLaidOut(block, index);
        const Row& row = m_rows[index];
        filled += row.height + qMax(bottomMargin(row), topMargin(m_rows[index + 1]));
    }
    const qreal moved = topOf(below) - topBefore;
    reportSize();
    return moved;
}

int ChatLayout::laidOutRows() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& row) { return row.laidOut; }));
}

void ChatLayout::scheduleSizeReport()
{
    // Called while painting or hit testing: the view must not change its
    // scroll range in the middle of that.
    if (m_sizeReportPending)
        return;
    m_sizeReportPending = true;
    QMetaObject::invokeMethod(this, &ChatLayout::reportSize, Qt::QueuedConnection);
}

void ChatLayout::reportSize()
{
    // A direct report also clears the flag; the call still queued then finds the size unchanged
    // and returns.
    m_sizeReportPending = false;
    const QSizeF size = documentSize();
    if (size == m_reportedSize)
        return;
    // Stored before the signal, so that a slot leading back here with the same size stops at the
    // check above.
    m_reportedSize = size;
    emit documentSizeChanged(size);
}
