#pragma once

#include <QStringView>
#include <QVarLengthArray>

// One server line cut into its parts, as views into the text it was split
// from (which must outlive it). Only the parser uses it; the window sees the
// engine's typed signals instead.
class IRCLine
{
public:
    // Room for the parameters of any ordinary line without a heap allocation.
    using Params = QVarLengthArray<QStringView, 16>;

    // Splits an already trimmed line. Two spaces in a row give an empty
    // middle parameter, and the trailing parameter keeps all its spaces.
    explicit IRCLine(QStringView line);

    // False when the line starts with ':' and has no space at all; all parts
    // are empty then.
    bool isValid() const { return m_valid; }

    // After the leading ':' up to the first space; empty without one.
    QStringView prefix() const { return m_prefix; }
    // The word or numeric, as received.
    QStringView command() const { return m_command; }
    // The middle parameters, in order.
    const Params& params() const { return m_params; }
    // After the first parameter that begins with ':', without it.
    QStringView trailing() const { return m_trailing; }
    // Every parameter as received: the text after the command and its space.
    QStringView arguments() const { return m_arguments; }

    // The i-th middle parameter, or an empty text when there are not that many.
    QStringView param(qsizetype i) const;
    // The prefix up to its first '!': the sender's nick.
    QStringView nick() const;

private:
    QStringView m_prefix;
    QStringView m_command;
    Params m_params;
    QStringView m_trailing;
    QStringView m_arguments;
    bool m_valid = false;
};
