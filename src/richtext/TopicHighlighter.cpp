#include "TopicHighlighter.h"

#include "Emoji.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// A colour code with its numbers, as the editor writes them, then the guard.
const QRegularExpression& guardedCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\x03(?:\\d{1,2}(?:,\\d{1,2})?)?")
                                            + QRegularExpression::escape(TopicHighlighter::ColourGuard));
    return pattern;
}

} // namespace

TopicHighlighter::TopicHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

void TopicHighlighter::highlightBlock(const QString& text)
{
    const QList<Emoji::Run> emoji = Emoji::runs(text);
    if (!emoji.isEmpty()) {
        const QTextCharFormat format = Emoji::charFormat();
        for (const Emoji::Run& run : emoji)
            setFormat(int(run.start), int(run.length), format);
    }
    if (!text.contains(ColourGuard))
        return;
    const QTextCharFormat hidden = hiddenFormat();
    for (auto it = guardedCodePattern().globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        setFormat(int(match.capturedEnd() - ColourGuard.size()), int(ColourGuard.size()), hidden);
    }
}

QTextCharFormat TopicHighlighter::hiddenFormat() const
{
    // The codes have no glyph and would show as boxes. The smallest font
    // keeps a box's room small, and a letter spacing of minus its advance
    // takes the rest away.
    QFont font = document()->defaultFont();
    font.setPixelSize(1);
    QTextCharFormat format;
    format.setForeground(Qt::transparent);
    format.setProperty(QTextFormat::FontPixelSize, 1);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(-QFontMetricsF(font).horizontalAdvance(IrcBold));
    return format;
}
