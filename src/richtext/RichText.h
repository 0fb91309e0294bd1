#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QTextCursor;
class QTextCharFormat;

// The IRC formatting codes that topics are read and written with.
inline constexpr QChar IrcBold(0x02);
inline constexpr QChar IrcColor(0x03);
inline constexpr QChar IrcItalic(0x1D);
inline constexpr QChar IrcUnderline(0x1F);
// The other codes other clients send, and the delimiter of a CTCP request.
inline constexpr QChar IrcHexColor(0x04);
inline constexpr QChar IrcReset(0x0F);
inline constexpr QChar IrcMonospace(0x11);
inline constexpr QChar IrcReverse(0x16);
inline constexpr QChar IrcStrikethrough(0x1E);
inline constexpr QChar CtcpDelimiter(0x01);

// The 16-colour IRC palette indexed by the colour code's numbers.
extern const QColor ircColorTable[16];

// Brightness of a colour as IRC colour contrast uses it, truncated to an int.
int ircColorBrightness(const QColor& color);
// Foreground number (1 black, 0 white) readable on the table colour at index.
int ircContrastForeground(int index);
// Index of the table colour nearest to color; the lowest index wins a tie.
int nearestIrcColor(const QColor& color);

// IRC text with bold, italic, underline and colour codes as escaped HTML.
QString ircToHtml(const QString& ircText);
// Wraps web and e-mail addresses outside tags in anchors.
QString linkifyHtml(const QString& html);
// linkifyHtml(ircToHtml(ircText)): what the topic label shows.
QString ircTopicToHtml(const QString& ircText);

// IRC text as plain text: every formatting code (a colour code with its
// numbers) and CTCP delimiter removed, the text kept. Text without any comes
// back as it is, uncopied.
QString ircToPlainText(const QString& ircText);

// Text for a tool tip that shows it as it is. A tool tip takes anything that
// looks like markup for rich text, headings and images from files included;
// such text comes back escaped, other text as it is.
QString literalToolTip(const QString& text);

// A stable colour for a nickname, independent of the theme.
QColor nickColor(const QString& nick);

struct LinkSegment
{
    int start = 0;
    int end = 0;
    QString href;
    QString displayText;
};

// The web and e-mail links of a chat message, sorted by start.
QList<LinkSegment> findLinkSegments(const QString& text);

// Inserts text at the cursor with its links as anchors; the rest uses baseFmt.
void insertMessageWithLinks(QTextCursor& cursor, const QString& text, const QTextCharFormat& baseFmt);
// The same with the links findLinkSegments(text) found.
void insertMessageWithLinks(QTextCursor& cursor, const QString& text, const QList<LinkSegment>& segments,
                            const QTextCharFormat& baseFmt);
