#pragma once

#include <QString>
#include <QStringView>

// A channel member as the server's names reply gives it: the nickname with
// at most one leading mode character. Inline: member lists of large
// channels are walked with these.
class MemberEntry
{
public:
    // The mode characters in rank order, owner first and voice last.
    static constexpr QStringView ModeChars = u"~&@%+";
    static constexpr QChar VoiceMode = u'+';

    MemberEntry() = delete;

    // Where c stands in ModeChars, or -1. A plain loop: this runs for every
    // member of a names reply, where a general search costs several times more.
    static constexpr int modeRank(QChar c)
    {
        for (int i = 0; i < int(ModeChars.size()); ++i) {
            if (ModeChars[i] == c)
                return i;
        }
        return -1;
    }

    static constexpr bool isModeChar(QChar c) { return modeRank(c) >= 0; }

    // Any mode above voice lets its holder act as a channel operator.
    static bool isOperatorMode(QChar c) { return isModeChar(c) && c != VoiceMode; }

    // The entry without its mode character, without copying it.
    static QStringView bareNick(const QString& entry)
    {
        const QStringView view(entry);
        return (!view.isEmpty() && isModeChar(view.front())) ? view.mid(1) : view;
    }
};
