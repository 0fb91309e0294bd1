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

    static bool isModeChar(QChar c) { return ModeChars.contains(c); }

    // Any mode above voice lets its holder act as a channel operator.
    static bool isOperatorMode(QChar c) { return isModeChar(c) && c != VoiceMode; }

    // The entry without its mode character, without copying it.
    static QStringView bareNick(const QString& entry)
    {
        const QStringView view(entry);
        return (!view.isEmpty() && isModeChar(view.front())) ? view.mid(1) : view;
    }
};
