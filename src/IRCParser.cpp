/*
 * Turns one received line into signals, state changes and replies on an IRCConnection. parseLine
 * trims the line and deals with PING and PONG first; the rest is cut into views by tokenize and
 * handed to dispatch, which picks a branch by command. Nothing is kept here between lines: the
 * list counters, the own nick and the registration flag live in the connection. A numeric that
 * dispatch does not take goes out as a server message, and other unknown commands are dropped.
 */
#include "IRCParser.h"

#include "IRCConnection.h"

#include <QStringList>
#include <QVarLengthArray>

namespace {

// The views point into the line given to parseLine and must not outlive it; dispatch copies them
// with toString() before handing them to receivers.
struct Tokens
{
    QStringView prefix;
    QStringView command;
    QVarLengthArray<QStringView, 16> params;
    QStringView trailing;

    // The parameter, or an empty text when the line has not that many.
    QString param(qsizetype i) const
    {
        return i < params.size() ? params[i].toString() : QString();
    }
};

// Takes off one colon at most: "::x" becomes ":x".
QStringView withoutLeadingColon(QStringView text)
{
    return text.startsWith(u':') ? text.mid(1) : text;
}

// Splits a trimmed line; false when a prefixed line has no space at all.
bool tokenize(QStringView t, Tokens& tokens)
{
    qsizetype pos = 0;
    if (t.startsWith(u':')) {
        const qsizetype space = t.indexOf(u' ', 1);
        if (space < 0)
            return false;
        // For ":srv 001 me :hi" the prefix is "srv" and pos moves to 5, the start of "001".
        tokens.prefix = t.mid(1, space - 1);
        pos = space + 1;
    }

    const qsizetype commandEnd = t.indexOf(u' ', pos);
    if (commandEnd < 0) {
        // A command alone is a valid line; parameters and trailing text stay empty.
        tokens.command = t.mid(pos);
        return true;
    }
    tokens.command = t.mid(pos, commandEnd - pos);
    pos = commandEnd + 1;

    while (pos < t.size()) {
        // Tested before looking for the next space, so the text after the colon keeps its spaces:
        // "#c :a b" gives the parameter "#c" and the trailing text "a b".
        if (t.at(pos) == u':') {
            tokens.trailing = t.mid(pos + 1);
            break;
        }
        const qsizetype space = t.indexOf(u' ', pos);
        if (space < 0) {
            tokens.params.append(t.mid(pos));
            break;
        }
        tokens.params.append(t.mid(pos, space - pos));
        pos = space + 1;
    }
    return true;
}

// The whole text must be a number that fits an int: "12" gives 12, "12x" gives 0.
int toIntOrZero(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

void answerPing(QStringView t, IRCConnection* conn)
{
    // Skips "PING " (five characters), so "PING :abc" is answered with "PONG :abc".
    const QStringView token = withoutLeadingColon(t.mid(5).trimmed());
    conn->sendRaw(QStringLiteral("PONG :") + token.toString());
}

// Returns false when no entry of the dispatch table takes the command.
bool dispatch(const QString& cmd, const Tokens& tk, IRCConnection* conn)
{
    const qsizetype bang = tk.prefix.indexOf(u'!');
    // "amy!u@host" gives "amy"; a prefix without "!", such as a server name, is used whole.
    const QString nick = (bang < 0 ? tk.prefix : tk.prefix.left(bang)).toString();
    const auto& params = tk.params;
    const qsizetype count = params.size();
    const QString trailing = tk.trailing.toString();

    if (cmd == u"PRIVMSG") {
        if (count >= 1 && !trailing.isEmpty()) {
            // A message to a channel keeps the channel as its target. Any other is filed under the
            // sender, so "PRIVMSG me :hi" from amy has the target "amy", not "me".
            const QString target = params[0].startsWith(u'#') ? params[0].toString() : nick;
            emit conn->privmsgReceived(nick, target, trailing);
        }
    } else if (cmd == u"JOIN") {
        // The channel may come as a parameter or after a colon; both "JOIN #c" and "JOIN :#c" give
        // "#c".
        const QString channel =
            withoutLeadingColon(count > 0 ? params[0] : tk.trailing).toString();
        emit conn->joinReceived(nick, channel);
        // Only our own join asks for the member list; the answer comes back as 353 and 366.
        if (nick == conn->currentNick())
            conn->sendRaw(QStringLiteral("NAMES ") + channel);
    } else if (cmd == u"PART") {
        emit conn->partReceived(nick, tk.param(0), trailing);
    } else if (cmd == u"QUIT") {
        emit conn->quitReceived(nick, trailing);
    } else if (cmd == u"KICK") {
        emit conn->kickReceived(tk.param(0), tk.param(1), nick, trailing);
    } else if (cmd == u"NICK") {
        const QStringView raw = !tk.trailing.isEmpty() ? tk.trailing.trimmed()
                              : count > 0             ? params[0].trimmed()
                                                      : QStringView();
        // The connection listens to this signal itself and updates its own nick when the old one
        // matches, which keeps the JOIN comparison above right.
        emit conn->nickChanged(nick, withoutLeadingColon(raw).toString());
    } else if (cmd == u"353") {
        // In "353 me = #c :@amy bob" the channel is the third parameter. The entries "@amy" and
        // "bob" go out with their mode prefixes still on.
        if (count > 2)
            emit conn->namesList(params[2].toString(),
                                 trailing.split(u' ', Qt::SkipEmptyParts));
    } else if (cmd == u"366") {
        emit conn->namesListFinished(tk.param(1));
    } else if (cmd == u"321") {
        // The reset also clears the server name, so it has to come before the name is set.
        conn->resetListCounters();
        if (!tk.prefix.isEmpty())
            conn->setListServerName(tk.prefix.toString());
        emit conn->listStartReceived();
    } else if (cmd == u"322") {
        if (count > 2) {
            // Counted before the signal, so a receiver that reads the totals finds this channel
            // included.
            conn->addListChannel(toIntOrZero(params[2]));
            emit conn->listChannelReceived(params[1].toString(), params[2].toString(), trailing);
        }
    } else if (cmd == u"323") {
        // The totals go out before the end of the list is announced.
        emit conn->listInfoReceived(conn->getListServerName(), conn->getTotalListChannels(),
                                    conn->getTotalListUsers());
        emit conn->listEndReceived();
    } else if (cmd == u"332") {
        emit conn->topicReceived(tk.param(1), trailing);
    } else if (cmd == u"433") {
        conn->tryNextNick();
    } else if (cmd == u"001") {
        emit conn->serverMessage(QStringLiteral("Connected and registered."));
        // Set before registered() is emitted, so its receivers already see isRegistered() as true.
        conn->setRegistered(true);
        emit conn->registered();
    } else if (cmd == u"311") {
        if (count > 4)
            emit conn->whoisUserReceived(params[1].toString(), params[2].toString(),
                                         params[3].toString(), trailing);
    } else if (cmd == u"312") {
        if (count > 2)
            emit conn->whoisServerReceived(params[1].toString(), params[2].toString(), trailing);
    } else if (cmd == u"313") {
        if (count > 1)
            emit conn->whoisOperatorReceived(params[1].toString());
    } else if (cmd == u"317") {
        if (count > 3)
            emit conn->whoisIdleReceived(params[1].toString(), toIntOrZero(params[2]),
                                         params[3].toString());
    } else if (cmd == u"319") {
        if (count > 1)
            emit conn->whoisChannelsReceived(params[1].toString(), trailing);
    } else if (cmd == u"318") {
        // The nick fills both arguments; without one, "Server" and an empty text are sent.
        if (count > 1)
            emit conn->whoisEndReceived(params[1].toString(), params[1].toString());
        else
            emit conn->whoisEndReceived(QStringLiteral("Server"), QString());
    } else if (cmd == u"301") {
        if (count > 1)
            emit conn->whoisAwayReceived(params[1].toString(), trailing);
    } else if (cmd == u"600" || cmd == u"604" || cmd == u"601" || cmd == u"605") {
        // The numeric carries the status; the fifth parameter is a timestamp.
        if (count > 4)
            emit conn->watchStatus(params[1].toString(), cmd == u"600" || cmd == u"604");
    } else if (cmd == u"602" || cmd == u"606") {
        // Watch removed / watch list: not status notices.
    } else {
        // Lets parseLine decide whether the line is still worth showing.
        return false;
    }
    return true;
}

} // namespace

void IRCParser::parseLine(const QString& line, IRCConnection* conn)
{
    const QStringView t = QStringView(line).trimmed();
    if (t.isEmpty())
        return;
    if (t.startsWith(u"PING")) {
        answerPing(t, conn);
        return;
    }
    if (t.startsWith(u"PONG"))
        return;

    Tokens tokens;
    if (!tokenize(t, tokens))
        return;

    // Upper case lets "privmsg" match the same branch as "PRIVMSG".
    const QString cmd = tokens.command.toString().toUpper();
    if (dispatch(cmd, tokens, conn))
        return;
    // The command is empty when two spaces follow the prefix, and at(0) needs at least one
    // character.
    if (!cmd.isEmpty() && isDecimalDigit(cmd.at(0)))
        emit conn->serverMessage(t.toString());
}
