#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>

class QTextCharFormat;
class QTextCursor;

// Where emoji are in a text, and the colour emoji font to draw them with.
//
// A font's own glyphs come before any fallback: a text font with monochrome
// smileys (DejaVu Sans has them) draws those in outline while the hearts,
// which it lacks, fall back to the colour font. So every emoji, as the
// Unicode emoji presentation rules mark it, is given the colour font by name.
class Emoji
{
public:
    Emoji() = delete;

    // The installed colour emoji font's family; empty when there is none,
    // and then emoji keep whatever font the text has.
    static QString fontFamily();
    // base with the colour emoji font, for text that is emoji alone.
    static QFont font(QFont base = QFont());
    // A format that sets only the colour emoji font.
    static QTextCharFormat charFormat();

    // Where the runs of emoji sequences are: a sequence is an emoji with
    // its variation selector, skin tone, keycap, tags and the emoji joined
    // to it, as Unicode's emoji presentation rules have them.
    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };
    static QList<Run> runs(QStringView text);
    // False for text that cannot hold an emoji: most chat text, at one look
    // per character.
    static bool mayHold(QStringView text);

    // Rich text with every emoji outside the tags in a span of the colour font.
    static QString fontInHtml(const QString& html);
    // Gives the emoji of text, which the document holds from position from
    // on, the colour font.
    static void fontInDocument(QTextCursor cursor, int from, QStringView text);
};
