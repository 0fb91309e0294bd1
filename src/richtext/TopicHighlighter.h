#pragma once

#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "RichText.h"

class QTextDocument;

// How the topic editor draws its raw IRC text: emoji in the colour emoji
// font, and the guard after a colour code not at all.
class TopicHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // An empty bold pair: it keeps digits typed after a colour code out of
    // the code's numbers, and shows nothing in a topic.
    static inline const QString ColourGuard = QString(IrcBold) + IrcBold;

    explicit TopicHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    // Draws nothing and takes no room, in the document's font.
    QTextCharFormat hiddenFormat() const;
};
