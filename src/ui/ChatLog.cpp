#include "ChatLog.h"

#include "ChatView.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

// Enough for the nicknames of a busy channel; past it the cache starts anew.
constexpr int FitCacheLimit = 4096;
// How much room a text needs beyond the sum of its characters' advances to
// surely fit without being shaped.
constexpr qreal FitMargin = 1;
constexpr qreal FitMarginPerCharacter = 0.25;

// A row's look in its block's user state, which every block has: set apart
// from the -1 of a block without one.
constexpr int HasLook = 1 << 30;
constexpr int HasNickColumn = 1 << 29;
constexpr int NickColoured = 1 << 28;
constexpr int NickAway = 1 << 27;
constexpr int GreyMessage = 1 << 26;
constexpr int ColourBits = 0xFFFFFF;

const QColor AwayNickGrey(0xAA, 0xAA, 0xAA);

} // namespace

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
    closeEdit();
}

QTextBlockFormat ChatLog::rowFormat(qreal messageIndent) const
{
    // The first line starts at the time column; wrapped lines start where the
    // message column does, as inside a table cell.
    const int messageStart = (m_columns > 2 ? TimeWidth + NickWidth : TimeWidth) + CellPadding;
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    // A row that starts with right-to-left text would otherwise run right to
    // left as a whole, its time landing after the message.
    format.setLayoutDirection(Qt::LeftToRight);
    format.setLeftMargin(messageStart);
    format.setTextIndent(CellPadding - messageStart);
    format.setTopMargin(CellPadding);
    format.setBottomMargin(CellPadding);

    // Tab stops count from the start of the line, which the first line has
    // at the cell padding.
    QList<QTextOption::Tab> stops;
    if (m_columns > 2)
        stops << QTextOption::Tab(TimeWidth + NickWidth - 2 * CellPadding, QTextOption::RightTab);
    stops << QTextOption::Tab(messageStart - CellPadding + messageIndent, QTextOption::LeftTab);
    format.setTabPositions(stops);
    return format;
}

void ChatLog::openEdit()
{
    if (m_editOpen)
        return;
    m_cursor.beginEditBlock();
    m_editOpen = true;
    QTimer::singleShot(0, this, &ChatLog::endTurn);
}

QTextCursor& ChatLog::appendRow(const QString& firstColumn, const QTextCharFormat& format, qreal messageIndent)
{
    openEdit();
    // Moving to the end costs a layout lookup; the cursor is normally there.
    if (!m_cursor.atEnd())
        m_cursor.movePosition(QTextCursor::End);
    // The row's paragraph separator goes in with its first column, one
    // insertion fewer per row; the new block takes the last row's format.
    m_cursor.insertText(QChar(QChar::ParagraphSeparator) + firstColumn, format);
    if (messageIndent != 0)
        m_cursor.setBlockFormat(rowFormat(messageIndent));
    else if (m_lastFormatDiffers)
        m_cursor.setBlockFormat(m_rowFormat);
    m_lastFormatDiffers = messageIndent != 0;
    ++m_rows;
    return m_cursor;
}

int ChatLog::lookState(const Look& look)
{
    int state = HasLook;
    if (look.nickColumn)
        state |= HasNickColumn;
    if (look.coloured)
        state |= NickColoured | int(look.colour & ColourBits);
    if (look.away)
        state |= NickAway;
    if (look.greyMessage)
        state |= GreyMessage;
    return state;
}

std::optional<ChatLog::Look> ChatLog::lookOf(const QTextBlock& block)
{
    const int state = block.userState();
    if (state < 0 || !(state & HasLook))
        return std::nullopt;
    Look look;
    look.nickColumn = state & HasNickColumn;
    look.coloured = state & NickColoured;
    look.colour = qRgb(qRed(QRgb(state)), qGreen(QRgb(state)), qBlue(QRgb(state)));
    look.away = state & NickAway;
    look.greyMessage = state & GreyMessage;
    return look;
}

void ChatLog::setLook(const Look& look)
{
    m_cursor.block().setUserState(lookState(look));
}

QTextCharFormat ChatLog::nickFormat(const Look& look)
{
    QTextCharFormat format;
    format.setFontWeight(700);
    if (look.away) {
        format.setForeground(AwayNickGrey);
        format.setFontItalic(true);
    } else if (look.coloured) {
        format.setForeground(QColor(look.colour));
    }
    return format;
}

const QTextCharFormat& ChatLog::nickMeasure(const Look& look)
{
    static const QTextCharFormat upright = nickFormat(Look());
    static const QTextCharFormat italic = [] {
        Look away;
        away.away = true;
        return nickFormat(away);
    }();
    return look.away ? italic : upright;
}

QList<QTextLayout::FormatRange> ChatLog::columnFormats(const QTextBlock& block)
{
    const std::optional<Look> look = lookOf(block);
    if (!look)
        return {};
    // Each column's text ends in its separator, which draws nothing.
    const QString text = block.text();
    const qsizetype timeEnd = text.indexOf(ColumnSeparator);
    if (timeEnd < 0)
        return {};
    QList<QTextLayout::FormatRange> ranges;
    QTextLayout::FormatRange time;
    time.start = 0;
    time.length = int(timeEnd);
    time.format.setForeground(Grey);
    ranges << time;
    qsizetype messageStart = timeEnd + 1;
    if (look->nickColumn) {
        qsizetype nickEnd = text.indexOf(ColumnSeparator, timeEnd + 1);
        if (nickEnd < 0)
            nickEnd = text.size();
        QTextLayout::FormatRange nick;
        nick.start = int(timeEnd + 1);
        nick.length = int(nickEnd - timeEnd - 1);
        nick.format = nickFormat(*look);
        ranges << nick;
        messageStart = nickEnd + 1;
    }
    if (!look->greyMessage)
        return ranges;
    QTextCharFormat grey;
    grey.setForeground(Grey);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().isAnchor())
            continue;
        const int start = qMax(int(messageStart), fragment.position() - block.position());
        const int end = fragment.position() - block.position() + fragment.length();
        if (start >= end)
            continue;
        QTextLayout::FormatRange message;
        message.start = start;
        message.length = end - start;
        message.format = grey;
        ranges << message;
    }
    return ranges;
}

QTextCharFormat ChatLog::shownFormat(const QTextBlock& block, int positionInBlock)
{
    QTextCharFormat format;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        if (positionInBlock >= start && positionInBlock < start + fragment.length()) {
            format = fragment.charFormat();
            break;
        }
    }
    for (const QTextLayout::FormatRange& range : columnFormats(block)) {
        if (positionInBlock >= range.start && positionInBlock < range.start + range.length)
            format.merge(range.format);
    }
    return format;
}

QTextDocumentFragment ChatLog::selectionWithLooks(const QTextCursor& selection)
{
    QTextDocument copy;
    QTextCursor out(&copy);
    out.insertFragment(selection.selection());
    // The copy's first block starts where the selection does, within a row.
    const int start = selection.selectionStart();
    QTextBlock row = selection.document()->findBlock(start);
    int offset = start - row.position();
    for (QTextBlock block = copy.firstBlock(); row.isValid() && block.isValid();
         row = row.next(), block = block.next(), offset = 0) {
        for (const QTextLayout::FormatRange& range : columnFormats(row)) {
            const int from = qMax(0, range.start - offset);
            const int to = qMin(block.length() - 1, range.start + range.length - offset);
            if (from >= to)
                continue;
            QTextCursor cursor(&copy);
            cursor.setPosition(block.position() + from);
            cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(range.format);
        }
    }
    out.select(QTextCursor::Document);
    return out.selection();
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
    const int firstNew = m_view->document()->blockCount();
    m_cursor.insertFragment(rows);
    // The rows' looks are not part of their text: they come along apart.
    QTextBlock to = m_view->document()->findBlockByNumber(firstNew);
    for (QTextBlock from = other.m_view->document()->firstBlock().next(); from.isValid() && to.isValid();
         from = from.next(), to = to.next())
        to.setUserState(from.userState());
    m_rows += other.m_rows;
    m_lastFormatDiffers = true;
}

bool ChatLog::needsIsolating(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Below Hebrew every script reads left to right.
        if (unit < 0x0590)
            continue;
        char32_t code = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, text[++i].unicode());
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Kerning and shaping move plain Latin text by a fraction of a pixel; a
// text this far inside the width fits however it is shaped.
bool ChatLog::surelyFits(const FitCache& cache, const QString& text, qreal width)
{
    qreal advance = cache.trailingAdvance;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit >= 0x7F)
            return false;
        advance += (*cache.ascii)[unit];
    }
    return advance + FitMargin + FitMarginPerCharacter * text.size() <= width;
}

// Measured once per font, for the views of all tabs.
const ChatLog::AsciiAdvances& ChatLog::asciiAdvances(const QFont& font, const QFontMetricsF& metrics)
{
    static QHash<QString, AsciiAdvances> known;
    const QString key = font.key() + QLatin1Char('/') + QString::number(metrics.fontDpi());
    auto advances = known.find(key);
    if (advances == known.end()) {
        AsciiAdvances measured{};
        for (char16_t unit = 0x20; unit < 0x7F; ++unit)
            measured[unit] = metrics.horizontalAdvance(QChar(unit));
        advances = known.insert(key, measured);
    }
    return *advances;
}

QString ChatLog::fitted(Column column, const QString& text, const QTextCharFormat& format,
                        QStringView trailing)
{
    const QFont viewFont = m_view->document()->defaultFont();
    const int weight = format.fontWeight();
    const bool italic = format.fontItalic();
    FitCache& cache = m_fitCaches[column][italic ? 1 : 0];
    const auto columnFont = [&] {
        QFont font = viewFont;
        font.setWeight(QFont::Weight(weight));
        font.setItalic(italic);
        return font;
    };
    if (cache.viewFont != viewFont || cache.weight != weight || cache.trailing != trailing) {
        const QFont font = columnFont();
        const QFontMetricsF measure(font, m_view->viewport());
        cache.viewFont = viewFont;
        cache.weight = weight;
        cache.trailing = trailing.toString();
        cache.trailingAdvance = measure.horizontalAdvance(cache.trailing);
        cache.ascii = &asciiAdvances(font, measure);
        cache.shown.clear();
    }

    // The text of a column stays within the column's padding on both sides.
    const int columnWidth = column == TimeColumn ? TimeWidth : NickWidth;
    const qreal width = columnWidth - 2 * CellPadding;
    if (surelyFits(cache, text, width))
        return text;
    const auto known = cache.shown.constFind(text);
    if (known != cache.shown.cend())
        return *known;

    if (cache.shown.size() >= FitCacheLimit)
        cache.shown.clear();
    const QFontMetricsF measure(columnFont(), m_view->viewport());
    QString shown = text;
    if (measure.horizontalAdvance(text + cache.trailing) > width)
        shown = measure.elidedText(text, Qt::ElideRight, width - cache.trailingAdvance);
    cache.shown.insert(text, shown);
    return shown;
}

bool ChatLog::closeEdit()
{
    if (!m_editOpen)
        return false;
    m_editOpen = false;
    m_cursor.endEditBlock();
    return true;
}

void ChatLog::flush()
{
    if (closeEdit())
        m_view->showNewRows(ChatView::Follow::Now);
}

void ChatLog::endTurn()
{
    if (closeEdit())
        m_view->showNewRows(ChatView::Follow::OncePerFrame);
}
