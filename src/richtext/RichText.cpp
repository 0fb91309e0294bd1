/*
 * Converts IRC-coded text to HTML or plain text, finds links, and writes messages with links into
 * a text document. For topics, ircToHtml feeds characters and codes to an IrcHtmlWriter, which
 * escapes text and tracks open tags, and linkifyHtml then wraps addresses in the result. For
 * documents, findLinkSegments returns ordered segments that insertMessageWithLinks writes at the
 * cursor. The colour functions share one table of 16 entries, indexed by the number used in colour
 * codes.
 */
#include "RichText.h"

#include <QBrush>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextCursor>

#include <algorithm>
#include <climits>

// The index is the colour number, so the order is fixed. openColor and ircContrastForeground also
// count on 0 being white and 1 being black.
const QColor ircColorTable[16] = {
    QColor(0xFF, 0xFF, 0xFF), QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x80), QColor(0x00, 0x80, 0x00),
    QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x00, 0x00), QColor(0x80, 0x00, 0x80), QColor(0xFF, 0xA5, 0x00),
    QColor(0xFF, 0xFF, 0x00), QColor(0x00, 0xFF, 0x00), QColor(0x00, 0x80, 0x80), QColor(0x00, 0xFF, 0xFF),
    QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0xFF), QColor(0x80, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0),
};

namespace {

constexpr int kLastColor = 15;

// Grey (#808080) computes to just under 128 and so counts as dark.
bool isBright(int index)
{
    return ircColorBrightness(ircColorTable[index]) > 127;
}

// The chat pattern: a web address runs up to the next white space.
const QRegularExpression& webPattern()
{
    static const QRegularExpression pattern(QStringLiteral("https?://\\S+"));
    return pattern;
}

// In topic HTML a web address also ends where a tag begins, so a formatting
// code right after a link neither joins the link nor breaks the markup.
const QRegularExpression& htmlWebPattern()
{
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<]+"));
    return pattern;
}

const QRegularExpression& emailPattern()
{
    // The domain must end in a dot and at least two letters, so a name followed by @ and a bare
    // host name is not taken for mail.
    static const QRegularExpression pattern(
        QStringLiteral("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"));
    return pattern;
}

// Reads the run of decimal digits at pos. Runs past two digits are allowed;
// the value saturates above the last colour instead of overflowing an int.
int readColorNumber(const QString& text, qsizetype& pos)
{
    int value = 0;
    while (pos < text.size() && text.at(pos).isDigit()) {
        // Once value is above 15 further digits are only skipped, so it cannot pass 15 * 10 + 9 =
        // 159. "12" gives 12; "99" reaches 99 and is cut to 15.
        if (value <= kLastColor)
            value = value * 10 + text.at(pos).digitValue();
        ++pos;
    }
    return std::min(value, kLastColor);
}

// Collects the HTML for one text. The three flags say which tags are open, and at most one colour
// span is open at a time.
class IrcHtmlWriter
{
public:
    // Twice the input length is only a guess at the room the markup needs; the string still grows
    // when it is not enough.
    explicit IrcHtmlWriter(qsizetype inputLength) { html.reserve(inputLength * 2); }

    // flag tells whether the tag is open, so the first bold code writes the opening tag and the
    // next one the closing tag.
    void toggle(bool& flag, QLatin1String open, QLatin1String close)
    {
        html += flag ? close : open;
        flag = !flag;
    }

    // For formatting the text never switched off. The flags are cleared as well, so a second call
    // writes nothing.
    void closeAllTags()
    {
        if (underline) {
            html += QLatin1String("</u>");
            underline = false;
        }
        if (italic) {
            html += QLatin1String("</i>");
            italic = false;
        }
        if (bold) {
            html += QLatin1String("</b>");
            bold = false;
        }
    }

    // One span carries both colours, so one closing tag ends them. With neither set there is no
    // span, and a closing tag would be a stray one.
    void closeColor()
    {
        if (fg == -1 && bg == -1)
            return;
        html += QLatin1String("</span>");
        fg = bg = -1;
    }

    void openColor(int newFg, int newBg)
    {
        closeColor();
        if (newFg < 0 && newBg < 0)
            return;
        // Text in its own background colour could not be read. 1,1 becomes white on black, because
        // black is not bright; 8,8 becomes black on yellow.
        if (newFg >= 0 && newFg == newBg)
            newFg = isBright(newBg) ? 1 : 0;
        QString style;
        if (newFg >= 0)
            style += QLatin1String("color:") + ircColorTable[newFg].name() + QLatin1Char(';');
        if (newBg >= 0)
            style += QLatin1String("background-color:") + ircColorTable[newBg].name() + QLatin1Char(';');
        html += QLatin1String("<span style=\"") + style + QLatin1String("\">");
        fg = newFg;
        bg = newBg;
    }

    // All text passes through here, so that characters from the message cannot form tags.
    // linkifyHtml relies on it: it takes a '<' for the start of a tag and puts addresses into a
    // quoted attribute.
    void appendEscaped(QChar c)
    {
        switch (c.unicode()) {
        case '<': html += QLatin1String("&lt;"); break;
        case '>': html += QLatin1String("&gt;"); break;
        case '&': html += QLatin1String("&amp;"); break;
        case '"': html += QLatin1String("&quot;"); break;
        default: html += c; break;
        }
    }

    // To be called after the last character; without it, open formatting would run on into
    // whatever HTML follows.
    QString finish()
    {
        closeColor();
        closeAllTags();
        return html;
    }

    bool bold = false;
    bool italic = false;
    bool underline = false;

private:
    QString html;
    // -1 stands for no colour, here as in openColor's parameters; 0 is a real colour, white.
    int fg = -1;
    int bg = -1;
};

// Handles the colour code whose 0x03 stands just before pos.
void readColorCode(const QString& text, qsizetype& pos, IrcHtmlWriter& out)
{
    int fg = -1;
    int bg = -1;
    // "4,12hi" gives fg 4 and bg 12 and leaves pos at the h. With no digit here both stay -1, and
    // openColor merely ends the current colours.
    if (pos < text.size() && text.at(pos).isDigit()) {
        fg = readColorNumber(text, pos);
        if (pos < text.size() && text.at(pos) == QLatin1Char(',')) {
            ++pos;
            if (pos < text.size() && text.at(pos).isDigit())
                bg = readColorNumber(text, pos);
        }
    }
    out.openColor(fg, bg);
}

// Offsets into the HTML, with end just past the last character. href differs from the matched text
// for mail, where it gains "mailto:".
struct HtmlMatch
{
    qsizetype start;
    qsizetype end;
    QString href;
};

// Most chat lines hold no link, and a colon is common in chat; a web
// address needs "://" and a mail address "@".
bool mayHoldWebLink(const QString& text)
{
    return text.contains(QLatin1String("://"));
}

bool mayHoldMailLink(const QString& text)
{
    return text.contains(QLatin1Char('@'));
}

bool overlaps(qsizetype start, qsizetype end, qsizetype otherStart, qsizetype otherEnd)
{
    // The ends are exclusive, so ranges that only touch, such as 0 to 5 and 5 to 9, do not
    // overlap.
    return start < otherEnd && end > otherStart;
}

QList<HtmlMatch> collectHtmlMatches(const QString& html)
{
    QList<HtmlMatch> webMatches;
    if (mayHoldWebLink(html)) {
        for (auto it = htmlWebPattern().globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            webMatches.append({m.capturedStart(), m.capturedEnd(), m.captured()});
        }
    }
    QList<HtmlMatch> all = webMatches;
    if (!mayHoldMailLink(html))
        return all;
    for (auto it = emailPattern().globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // A web address may contain something shaped like a mail address, in its path for
        // instance. The web link wins, and no second link is nested in it.
        const bool insideWeb = std::any_of(webMatches.cbegin(), webMatches.cend(), [&](const HtmlMatch& w) {
            return overlaps(m.capturedStart(), m.capturedEnd(), w.start, w.end);
        });
        if (!insideWeb)
            all.append({m.capturedStart(), m.capturedEnd(), QLatin1String("mailto:") + m.captured()});
    }
    // Mail matches were appended after all web matches, but linkifyHtml copies the text from left
    // to right and needs them by position.
    std::sort(all.begin(), all.end(), [](const HtmlMatch& a, const HtmlMatch& b) { return a.start < b.start; });
    return all;
}

// Scans from up to, but not including, to, and assumes that from itself lies outside a tag.
bool endsInsideTag(const QString& html, qsizetype from, qsizetype to)
{
    bool inside = false;
    for (qsizetype i = from; i < to; ++i) {
        if (html.at(i) == QLatin1Char('<'))
            inside = true;
        else if (html.at(i) == QLatin1Char('>'))
            inside = false;
    }
    return inside;
}

// The characters plain text leaves out, as bits by code.
constexpr quint32 bitOf(QChar c)
{
    return quint32(1) << c.unicode();
}

// One bit per code: the colour code 0x03 sets bit 3, which is 8. One mask test then replaces ten
// comparisons for each character.
constexpr quint32 kPlainTextDrops = bitOf(CtcpDelimiter) | bitOf(IrcBold) | bitOf(IrcColor)
    | bitOf(IrcHexColor) | bitOf(IrcReset) | bitOf(IrcMonospace) | bitOf(IrcReverse) | bitOf(IrcItalic)
    | bitOf(IrcStrikethrough) | bitOf(IrcUnderline);

bool isDroppedFromPlainText(QChar c)
{
    // The range test must come first, as it keeps ordinary characters away from the shift in
    // bitOf.
    return c.unicode() < 32 && (kPlainTextDrops & bitOf(c)) != 0;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c)
{
    // Setting bit 0x20 turns A to F into a to f (0x46 becomes 0x66), and no other characters land
    // in that range.
    const char16_t lower = c.unicode() | 0x20;
    return isAsciiDigit(c) || (lower >= u'a' && lower <= u'f');
}

// Moves pos past up to two digits; false when none stands there.
bool skipColorNumber(QStringView text, qsizetype& pos)
{
    qsizetype end = pos;
    // Stops after two digits, so "123" is read as colour 12 and the 3 stays in the text.
    while (end < text.size() && end - pos < 2 && isAsciiDigit(text[end]))
        ++end;
    const bool found = end > pos;
    pos = end;
    return found;
}

// Moves pos past six hexadecimal digits; false (pos kept) when they are not there.
bool skipHexColor(QStringView text, qsizetype& pos)
{
    constexpr qsizetype digits = 6;
    // Checked before the loop, which then reads six characters without further bounds checks.
    if (text.size() - pos < digits)
        return false;
    for (qsizetype i = pos; i < pos + digits; ++i) {
        if (!isHexDigit(text[i]))
            return false;
    }
    pos += digits;
    return true;
}

// Moves pos (just after a colour code) past its numbers: a foreground, then
// a comma and a background only where one follows the comma.
void skipColorArguments(QStringView text, qsizetype& pos, bool hex)
{
    const auto skipOne = [&](qsizetype& at) { return hex ? skipHexColor(text, at) : skipColorNumber(text, at); };
    if (!skipOne(pos))
        return;
    // The background is tried on a copy of the position. "4,12hi" moves pos from 0 to 1 and then
    // to 4; in "4,x" the try fails, pos stays at the comma, and ",x" remains as text.
    qsizetype background = pos + 1;
    if (pos < text.size() && text[pos] == QLatin1Char(',') && skipOne(background))
        pos = background;
}

} // namespace

int ircColorBrightness(const QColor& color)
{
    // Weighted by how bright the eye finds each channel, from 0 to 255, with fractions cut off:
    // pure green gives 149, pure red 76.
    return static_cast<int>((color.red() * 0.299 + 0.587 * color.green()) + 0.114 * color.blue());
}

// Returns a colour number, not a colour: 1 (black) on bright backgrounds, 0 (white) on the others.
// index must be 0 to 15, as the table is read without a check.
int ircContrastForeground(int index)
{
    return isBright(index) ? 1 : 0;
}

int nearestIrcColor(const QColor& color)
{
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is accepted.
    int bestDistance = 1000000;
    for (int i = 0; i < 16; ++i) {
        const int dr = color.red() - ircColorTable[i].red();
        const int dg = color.green() - ircColorTable[i].green();
        const int db = color.blue() - ircColorTable[i].blue();
        const int distance = dr * dr + dg * dg + db * db;
        // On a tie the lower number stays. (250, 10, 10) is 25 + 100 + 100 = 225 away from entry
        // 4, the closest.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QString ircToHtml(const QString& ircText)
{
    IrcHtmlWriter out(ircText.size());
    qsizetype pos = 0;
    while (pos < ircText.size()) {
        // pos is already past c when a branch runs; readColorCode moves it on over the numbers,
        // which would otherwise appear as text.
        const QChar c = ircText.at(pos++);
        if (c == IrcBold)
            out.toggle(out.bold, QLatin1String("<b>"), QLatin1String("</b>"));
        else if (c == IrcItalic)
            out.toggle(out.italic, QLatin1String("<i>"), QLatin1String("</i>"));
        else if (c == IrcUnderline)
            out.toggle(out.underline, QLatin1String("<u>"), QLatin1String("</u>"));
        else if (c == IrcColor)
            readColorCode(ircText, pos, out);
        else
            out.appendEscaped(c);
    }
    return out.finish();
}

// Expects HTML whose text is already escaped, because a matched address goes into the href
// attribute as it stands.
QString linkifyHtml(const QString& html)
{
    QString result;
    qsizetype lastPos = 0;
    for (const HtmlMatch& m : collectHtmlMatches(html)) {
        // Leaves addresses inside a tag, such as an attribute's value, alone. lastPos does not
        // move then, so the skipped part is copied along with the next piece or the tail.
        if (endsInsideTag(html, lastPos, m.start))
            continue;
        if (m.start > 0 && html.at(m.start - 1) == QLatin1Char('>'))
            continue;
        result += QStringView(html).mid(lastPos, m.start - lastPos);
        result += QLatin1String("<a href=\"") + m.href + QLatin1String("\">");
        result += QStringView(html).mid(m.start, m.end - m.start);
        result += QLatin1String("</a>");
        lastPos = m.end;
    }
    result += QStringView(html).mid(lastPos);
    return result;
}

QString ircTopicToHtml(const QString& ircText)
{
    // The order matters: links added first would have their tags escaped by ircToHtml and shown as
    // text.
    return linkifyHtml(ircToHtml(ircText));
}

QString literalToolTip(const QString& text)
{
    // A tooltip guesses whether its text is rich. Text that looks like markup is escaped, so that
    // it shows literally; other text passes unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

QString ircToPlainText(const QString& ircText)
{
    // Most chat text holds no code at all and is not copied.
    const auto first = std::find_if(ircText.cbegin(), ircText.cend(), isDroppedFromPlainText);
    if (first == ircText.cend())
        return ircText;
    QString plain;
    plain.reserve(ircText.size());
    // Everything before the first code is copied in one piece, and the loop starts at that code.
    // An "a", the colour code, then "4,1b" comes out as "ab".
    qsizetype pos = first - ircText.cbegin();
    plain.append(ircText.constData(), pos);
    while (pos < ircText.size()) {
        const QChar c = ircText.at(pos++);
        if (!isDroppedFromPlainText(c))
            plain += c;
        else if (c == IrcColor || c == IrcHexColor)
            skipColorArguments(ircText, pos, c == IrcHexColor);
    }
    return plain;
}

QColor nickColor(const QString& nick)
{
    static const QColor palette[16] = {
        QColor(0x9E, 0x9E, 0x9E), QColor(0x42, 0x42, 0x42), QColor(0x15, 0x65, 0xC0), QColor(0x2E, 0x7D, 0x32),
        QColor(0xC6, 0x28, 0x28), QColor(0xAD, 0x14, 0x57), QColor(0x6A, 0x1B, 0x9A), QColor(0xE6, 0x51, 0x00),
        QColor(0xF9, 0xA8, 0x25), QColor(0x55, 0x8B, 0x2F), QColor(0x00, 0x89, 0x7B), QColor(0x00, 0xB0, 0xFF),
        QColor(0x29, 0x79, 0xFF), QColor(0xD5, 0x00, 0xF9), QColor(0x78, 0x90, 0x9C), QColor(0xBC, 0xAA, 0xA4),
    };
    if (nick.isEmpty())
        return QColor(102, 102, 102);
    // The same nick gives the same colour in every run, which a seeded hash would not promise.
    // Overflow wraps, as the type is unsigned. "ab" gives 97 * 31 + 98 = 3105, and 3105 & 15 picks
    // entry 1.
    quint32 hash = 0;
    for (const QChar unit : nick)
        hash = hash * 31u + unit.unicode();
    return palette[hash & 15u];
}

// The segments come back sorted and without overlaps, as insertMessageWithLinks needs them.
// Offsets count UTF-16 units of text.
QList<LinkSegment> findLinkSegments(const QString& text)
{
    QList<LinkSegment> segments;
    if (mayHoldWebLink(text)) {
        for (auto it = webPattern().globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            segments.append({int(m.capturedStart()), int(m.capturedEnd()), m.captured(), m.captured()});
        }
    }
    if (!mayHoldMailLink(text))
        return segments;
    for (auto it = emailPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const bool taken = std::any_of(segments.cbegin(), segments.cend(), [&](const LinkSegment& s) {
            return overlaps(m.capturedStart(), m.capturedEnd(), s.start, s.end);
        });
        if (!taken)
            segments.append({int(m.capturedStart()), int(m.capturedEnd()),
                             QLatin1String("mailto:") + m.captured(), m.captured()});
    }
    std::sort(segments.begin(), segments.end(),
              [](const LinkSegment& a, const LinkSegment& b) { return a.start < b.start; });
    return segments;
}

void insertMessageWithLinks(QTextCursor& cursor, const QString& text, const QTextCharFormat& baseFmt)
{
    insertMessageWithLinks(cursor, text, findLinkSegments(text), baseFmt);
}

// segments must be in order, must not overlap and must have been found in this same text; pos only
// moves forward and the offsets are not checked.
void insertMessageWithLinks(QTextCursor& cursor, const QString& text, const QList<LinkSegment>& segments,
                            const QTextCharFormat& baseFmt)
{
    // Most messages hold no link; they go in as one fragment.
    if (segments.isEmpty()) {
        if (!text.isEmpty())
            cursor.insertText(text, baseFmt);
        return;
    }

    // Every link's format keeps its brush: one brush serves them all.
    static const QBrush linkBrush(QColor(0x00, 0x7A, 0xFF));
    QTextCharFormat linkFmt = baseFmt;
    linkFmt.setAnchor(true);
    linkFmt.setForeground(linkBrush);
    linkFmt.setUnderlineStyle(QTextCharFormat::SingleUnderline);

    int pos = 0;
    for (const LinkSegment& segment : segments) {
        // Plain text between links, left out when a link starts the message or directly follows
        // another.
        if (pos < segment.start)
            cursor.insertText(text.mid(pos, segment.start - pos), baseFmt);
        // A copy for each link, because the targets differ while the rest of the format is shared.
        QTextCharFormat fmt = linkFmt;
        fmt.setAnchorHref(segment.href);
        cursor.insertText(segment.displayText, fmt);
        pos = segment.end;
    }
    // The text after the last link. For "see X now" with a link at 4 to 5, the pieces are "see ",
    // the link and " now".
    if (pos < text.size())
        cursor.insertText(text.mid(pos), baseFmt);
}
