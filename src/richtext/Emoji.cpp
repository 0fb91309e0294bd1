/*
 * Finds emoji sequences in UTF-16 text and gives them an installed colour emoji font, through a
 * QFont, a character format, HTML spans or a text document. sequenceAt decides whether a sequence
 * starts at a position and how long it is, and runAt joins neighbouring ones into one run. The
 * public functions walk the text with forEachCodePoint and jump over each run found. They share
 * one family name, looked up on first use; when it is empty, they leave fonts, HTML and documents
 * as they were.
 */
#include "Emoji.h"

#include <QFontDatabase>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <iterator>

namespace {

// Both ends belong to the range. Tables of these must stay sorted by first and free of overlaps,
// because inRanges searches them by halving.
struct Range
{
    char32_t first;
    char32_t last;
};

// Code points shown as emoji by default (Unicode's Emoji_Presentation).
constexpr Range Presentation[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DD, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA74},
    {0x1FA78, 0x1FA7C}, {0x1FA80, 0x1FA86}, {0x1FA90, 0x1FAAC}, {0x1FAB0, 0x1FABA}, {0x1FAC0, 0x1FAC5},
    {0x1FAD0, 0x1FAD9}, {0x1FAE0, 0x1FAE7}, {0x1FAF0, 0x1FAF6},
};

// Pictographs, which a zero width joiner may join to an emoji before them
// (Unicode's Extended_Pictographic).
constexpr Range Pictographic[] = {
    {0xA9, 0xA9}, {0xAE, 0xAE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x2388, 0x2388}, {0x23CF, 0x23CF},
    {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0},
    {0x25FB, 0x25FE}, {0x2600, 0x2605}, {0x2607, 0x2612}, {0x2614, 0x2685}, {0x2690, 0x2705}, {0x2708, 0x2712},
    {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734},
    {0x2744, 0x2744}, {0x2747, 0x2747}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757},
    {0x2763, 0x2767}, {0x2795, 0x2797}, {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935},
    {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F},
    {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5},
    {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F},
    {0x1F249, 0x1F3FA}, {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F},
    {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F},
    {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

constexpr char32_t ZeroWidthJoiner = 0x200D;
constexpr char32_t TextSelector = 0xFE0E;
// Makes an emoji of a code point that Presentation lacks: U+2764 alone is text to sequenceAt,
// U+2764 U+FE0F is an emoji of two units.
constexpr char32_t EmojiSelector = 0xFE0F;
constexpr char32_t CombiningKeycap = 0x20E3;

// Finds the first range that starts after c, so the one before it is the only candidate. For
// 0x2615 that is {0x2614, 0x2615}, which holds it; 0x2616 gets the same candidate and fails on its
// last.
template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c)
{
    const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                     [](char32_t value, const Range& range) { return value < range.first; });
    // A c below the first range has no range before it, and std::prev must not be reached then.
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

// These also lie in Presentation, so a skin tone with no emoji before it is a sequence of its own.
bool isSkinTone(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// Tags spell out a region after a flag emoji. The range includes the closing tag U+E007F, so the
// flag stays one sequence to its end.
bool isTag(char32_t c)
{
    return c >= 0xE0020 && c <= 0xE007F;
}

// Plain ASCII characters, which sequenceAt takes for emoji only when the keycap follows; ordinary
// numbers stay text.
bool isKeycapBase(char32_t c)
{
    return c == u'#' || c == u'*' || (c >= u'0' && c <= u'9');
}

// The code point at pos and how many UTF-16 units it takes; a lone
// surrogate stands for itself.
struct CodePoint
{
    char32_t value = 0;
    // Stays 0 only past the end of the text, which tells the end apart from a real U+0000.
    qsizetype size = 0;
};

// May be called with pos at or past the end: the empty result matches no selector, joiner or
// range, so sequenceAt looks ahead without bounds checks of its own.
CodePoint codePointAt(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return {};
    const QChar high = text[pos];
    if (high.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(high, text[pos + 1]), 2};
    return {high.unicode(), 1};
}

// Calls visit(pos, code point) for each code point of text; visit returns
// how many units it took from pos on, 0 to go on with the next code point.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        const CodePoint c = codePointAt(text, pos);
        const qsizetype taken = visit(pos, c.value);
        // c.size is 1 or 2 here because pos is inside the text, so the walk moves forward even
        // when visit takes nothing.
        pos += taken > 0 ? taken : c.size;
    }
}

// The lookup runs once, on the first call, so a font installed later is not noticed until the
// program restarts. That first call needs the QGuiApplication to exist, as QFontDatabase does.
const QString& cachedFamily()
{
    // Colour emoji fonts by the names they are installed under, the one the
    // program depends on first.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"Noto Color Emoji", "Twemoji", "Twitter Color Emoji", "JoyPixels",
                                 "Apple Color Emoji", "Segoe UI Emoji", "EmojiOne Color"}) {
            const QString candidate = QString::fromLatin1(name);
            if (installed.contains(candidate, Qt::CaseInsensitive))
                return candidate;
        }
        // No known name matched: take the first installed family with "Color Emoji" in its name,
        // such as one with a foundry suffix.
        for (const QString& candidate : installed)
            if (candidate.contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive))
                return candidate;
        return QString();
    }();
    return family;
}

// Length of the emoji sequence starting at pos; 0 when none does.
qsizetype sequenceAt(QStringView text, qsizetype pos)
{
    const CodePoint first = codePointAt(text, pos);
    if (first.size == 0)
        return 0;
    const CodePoint next = codePointAt(text, pos + first.size);
    qsizetype end = pos + first.size;

    if (isKeycapBase(first.value)) {
        // 7, its emoji selector where there is one, and the keycap.
        if (next.value == EmojiSelector)
            end += next.size;
        const CodePoint keycap = codePointAt(text, end);
        // With selector and keycap, 7 gives a length of 3; without the selector, 2. A 7 with no
        // keycap gives 0, even if a selector follows it.
        return keycap.value == CombiningKeycap ? end + keycap.size - pos : 0;
    }
    // A text selector turns a default emoji back into text. The 0x80 limit keeps ASCII characters
    // from becoming emoji through a stray selector.
    const bool emoji = (inRanges(Presentation, first.value) && next.value != TextSelector)
        || (first.value >= 0x80 && next.value == EmojiSelector);
    if (!emoji)
        return 0;

    // Takes in whatever belongs to the emoji so far. U+1F469, a skin tone, a joiner and U+1F4BB
    // make 2 + 2 + 1 + 2 = 7 units. A joiner with no pictograph after it stays outside the
    // sequence.
    for (;;) {
        const CodePoint c = codePointAt(text, end);
        if (c.value == EmojiSelector || c.value == CombiningKeycap || isSkinTone(c.value) || isTag(c.value)) {
            end += c.size;
            continue;
        }
        if (c.value == ZeroWidthJoiner) {
            const CodePoint joined = codePointAt(text, end + c.size);
            if (joined.size > 0 && inRanges(Pictographic, joined.value)) {
                end += c.size + joined.size;
                continue;
            }
        }
        break;
    }
    return end - pos;
}

// Length of the run of emoji sequences starting at pos; 0 when none does.
qsizetype runAt(QStringView text, qsizetype pos)
{
    // A country flag is two regional indicators, each a sequence of 2 units to sequenceAt. Joined
    // here into a run of 4, the pair gets one span or format and is not split between two.
    qsizetype end = pos;
    while (const qsizetype length = sequenceAt(text, end))
        end += length;
    return end - pos;
}

} // namespace

QString Emoji::fontFamily()
{
    return cachedFamily();
}

QFont Emoji::font(QFont base)
{
    // setFamilies replaces the family list alone; the size and weight of base remain.
    if (!fontFamily().isEmpty())
        base.setFamilies({fontFamily()});
    return base;
}

QTextCharFormat Emoji::charFormat()
{
    QTextCharFormat format;
    if (!fontFamily().isEmpty())
        format.setFontFamilies(QStringList{fontFamily()});
    return format;
}

QList<Emoji::Run> Emoji::runs(QStringView text)
{
    QList<Run> found;
    if (!mayHold(text))
        return found;
    // Returning the run's length resumes the walk behind it. The runs therefore come in text
    // order, and at least one code point that is no emoji lies between two of them.
    forEachCodePoint(text, [&](qsizetype pos, char32_t) -> qsizetype {
        const qsizetype run = runAt(text, pos);
        if (run > 0)
            found.append({pos, run});
        return run;
    });
    return found;
}

// True is only a hint: a dash such as U+2014 passes too, and runs() then finds nothing.
bool Emoji::mayHold(QStringView text)
{
    // Every emoji sequence holds a code unit from U+2000 on: its pictograph,
    // a selector or the keycap.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2000; });
}

QString Emoji::fontInHtml(const QString& html)
{
    if (fontFamily().isEmpty() || !mayHold(html))
        return html;
    const QString open = QStringLiteral("<span style=\"font-family:'%1';\">").arg(fontFamily());
    const QString close = QStringLiteral("</span>");
    QString out;
    out.reserve(html.size() + 64);
    bool inTag = false;
    qsizetype copied = 0;
    forEachCodePoint(html, [&](qsizetype pos, char32_t c) -> qsizetype {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        // A span inside a tag, say in an attribute value, would break the markup, so emoji there
        // are passed over. Literal angle brackets in the text must come escaped, or they would
        // switch inTag.
        const qsizetype run = inTag ? 0 : runAt(html, pos);
        if (run > 0) {
            out += QStringView(html).mid(copied, pos - copied);
            out += open;
            out += QStringView(html).mid(pos, run);
            out += close;
            copied = pos + run;
        }
        return run;
    });
    // The rest after the last run; with no run found, copied is still 0 and this is the whole
    // input.
    out += QStringView(html).mid(copied);
    return out;
}

// The cursor is a copy, so the caller's own keeps its position and selection.
void Emoji::fontInDocument(QTextCursor cursor, int from, QStringView text)
{
    if (fontFamily().isEmpty())
        return;
    // Most rows hold no emoji: no format to make.
    const QList<Run> found = runs(text);
    if (found.isEmpty())
        return;
    const QTextCharFormat format = charFormat();
    for (const Run& run : found) {
        // The first call drops the old selection, the second stretches a new one: from 10 and a
        // run {3, 2} select 13 to 15. Merging keeps other properties, such as a link's colour.
        cursor.setPosition(from + int(run.start));
        cursor.setPosition(from + int(run.start + run.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}
