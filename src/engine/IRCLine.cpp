/*
 * Cuts a line from left to right, with pos at the start of the next unread part; the parts are
 * views, so no text is copied.
 */
#include "IRCLine.h"

IRCLine::IRCLine(QStringView t)
{
    qsizetype pos = 0;
    if (t.startsWith(u':')) {
        const qsizetype space = t.indexOf(u' ', 1);
        // Returning here leaves m_valid false, and parseLine then drops the line.
        if (space < 0)
            return;
        m_prefix = t.mid(1, space - 1);
        pos = space + 1;
    }
    m_valid = true;

    const qsizetype commandEnd = t.indexOf(u' ', pos);
    if (commandEnd < 0) {
        m_command = t.mid(pos);
        return;
    }
    m_command = t.mid(pos, commandEnd - pos);
    pos = commandEnd + 1;
    m_arguments = t.mid(pos);

    while (pos < t.size()) {
        // Only a colon that starts a parameter counts: "X a:b :c d" gives the parameter "a:b" and
        // the trailing text "c d".
        if (t.at(pos) == u':') {
            m_trailing = t.mid(pos + 1);
            return;
        }
        const qsizetype space = t.indexOf(u' ', pos);
        if (space < 0) {
            m_params.append(t.mid(pos));
            return;
        }
        m_params.append(t.mid(pos, space - pos));
        pos = space + 1;
    }
}

QStringView IRCLine::param(qsizetype i) const
{
    return 0 <= i && i < m_params.size() ? m_params[i] : QStringView();
}

QStringView IRCLine::nick() const
{
    const qsizetype bang = m_prefix.indexOf(u'!');
    // Without a '!', as in a bare server name, the whole prefix is returned.
    return bang < 0 ? m_prefix : m_prefix.left(bang);
}
