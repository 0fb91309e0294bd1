#pragma once

#include <QCoreApplication>
#include <QString>

// What no IRC server takes in a nickname: the characters that end or split
// a NICK or USER line, the wildcards and separators of masks and lists, and
// the first characters of channel names and of a line's trailing part.
// Servers differ in what else they refuse (length, leading digits or '-',
// letters beyond ASCII) and say so in their own replies.
class NicknameRule
{
    Q_DECLARE_TR_FUNCTIONS(NicknameRule)

public:
    NicknameRule() = delete;

    // Why nick can never be a nickname, as a sentence for the user; empty
    // when some server may take it.
    static QString problem(const QString& nick)
    {
        if (nick.isEmpty())
            return tr("A nickname cannot be empty.");
        for (const QChar ch : nick) {
            if (ch.isSpace())
                return tr("A nickname cannot contain spaces.");
            if (ch.category() == QChar::Other_Control)
                return tr("A nickname cannot contain control characters.");
            if (QStringView(u",*?!@").contains(ch))
                return tr("A nickname cannot contain \u201C%1\u201D.").arg(ch);
        }
        if (QStringView(u":#&$").contains(nick.front()))
            return tr("A nickname cannot begin with \u201C%1\u201D.").arg(nick.front());
        return {};
    }

    static bool isAcceptable(const QString& nick) { return problem(nick).isEmpty(); }
};
