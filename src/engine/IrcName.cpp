#include "IrcName.h"

namespace {

// A character nicknames are made of (letters, digits and -[]\`^_{|}~):
// where one stands next to a name, the name goes on.
bool isNickChar(char32_t c)
{
    if (c < 0x80) // A to ~ holds the letters and all the others but digits and -
        return (c >= u'A' && c <= u'~') || (c >= u'0' && c <= u'9') || c == u'-';
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// The character that ends at text[end - 1], or starts at text[at].
char32_t codePointBefore(QStringView text, qsizetype end)
{
    const QChar last = text[end - 1];
    if (last.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[end - 2], last);
    return last.unicode();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[at + 1]);
    return first.unicode();
}

} // namespace

QString IrcName::fold(QStringView name)
{
    QString folded(name.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const QChar c : name)
        *out++ = QChar(foldUnit(c.unicode()));
    return folded;
}

// Most text does not hold the nick's first letter at all, so the search runs
// on that one letter and compares the rest only where it stands.
bool IrcName::mentions(QStringView text, QStringView nick)
{
    const qsizetype length = nick.size();
    if (length == 0)
        return false;
    const char16_t first = foldUnit(nick.front().unicode());
    const QStringView rest = nick.mid(1);
    for (qsizetype at = 0; at + length <= text.size(); ++at) {
        if (foldUnit(text[at].unicode()) != first)
            continue;
        if (!equal(text.mid(at + 1, length - 1), rest))
            continue;
        const qsizetype end = at + length;
        if (at > 0 && isNickChar(codePointBefore(text, at)))
            continue;
        if (end < text.size() && isNickChar(codePointAt(text, end)))
            continue;
        return true;
    }
    return false;
}
