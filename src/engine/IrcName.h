#pragma once

#include <QString>
#include <QStringView>

// How IRC compares nicknames and channel names: without regard to case, in
// RFC 1459's mapping, where A-Z and the four characters []\^ are the
// capitals of a-z and {|}~. Servers compare other characters as they are.
class IrcName
{
public:
    IrcName() = delete;

    static constexpr char16_t foldUnit(char16_t c)
    {
        return (c >= u'A' && c <= u'^') ? char16_t(c + (u'a' - u'A')) : c;
    }

    // The one spelling of all spellings of name, as a key for lookups.
    static QString fold(QStringView name);
    // Inline: member lists are walked with it.
    static bool equal(QStringView a, QStringView b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            const char16_t x = a[i].unicode();
            const char16_t y = b[i].unicode();
            if (x != y && foldUnit(x) != foldUnit(y))
                return false;
        }
        return true;
    }

    // Whether text names nick: the nick, in any spelling, with no nickname
    // character right before or after it.
    static bool mentions(QStringView text, QStringView nick);
};
