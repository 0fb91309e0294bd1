#include "IRCParser.h"

#include "IRCConnection.h"
#include "IRCLine.h"

#include <QStringList>

namespace {

enum class Command {
    Other, Privmsg, Join, Part, Quit, Kick, Nick,
    TopicChange, Names, NamesEnd, ListStart, ListChannel, ListEnd, Topic, Welcome,
    NickErroneous, NickInUse, NickCollision, NickUnavailable,
    WhoisUser, WhoisServer, WhoisOperator, WhoisIdle, WhoisChannels, WhoisEnd, Away,
    WatchOnline, WatchOffline, WatchOther,
};

QStringView withoutLeadingColon(QStringView text)
{
    return text.startsWith(u':') ? text.mid(1) : text;
}

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The numeric replies handled, under their names in the IRC documents
// (RplWelcome is RPL_WELCOME).
enum Numeric {
    RplWelcome = 1,
    RplAway = 301,
    RplWhoisUser = 311,
    RplWhoisServer = 312,
    RplWhoisOperator = 313,
    RplWhoisIdle = 317,
    RplEndOfWhois = 318,
    RplWhoisChannels = 319,
    RplListStart = 321,
    RplList = 322,
    RplListEnd = 323,
    RplTopic = 332,
    RplNamReply = 353,
    RplEndOfNames = 366,
    ErrErroneusNickname = 432,
    ErrNicknameInUse = 433,
    ErrNickCollision = 436,
    ErrUnavailResource = 437,
    RplLogOn = 600,
    RplLogOff = 601,
    RplWatchOff = 602,
    RplNowOn = 604,
    RplNowOff = 605,
    RplWatchList = 606,
};

Command numeric(int code)
{
    switch (code) {
    case RplWelcome: return Command::Welcome;
    case RplAway: return Command::Away;
    case RplWhoisUser: return Command::WhoisUser;
    case RplWhoisServer: return Command::WhoisServer;
    case RplWhoisOperator: return Command::WhoisOperator;
    case RplWhoisIdle: return Command::WhoisIdle;
    case RplEndOfWhois: return Command::WhoisEnd;
    case RplWhoisChannels: return Command::WhoisChannels;
    case RplListStart: return Command::ListStart;
    case RplList: return Command::ListChannel;
    case RplListEnd: return Command::ListEnd;
    case RplTopic: return Command::Topic;
    case RplNamReply: return Command::Names;
    case RplEndOfNames: return Command::NamesEnd;
    case ErrErroneusNickname: return Command::NickErroneous;
    case ErrNicknameInUse: return Command::NickInUse;
    case ErrNickCollision: return Command::NickCollision;
    case ErrUnavailResource: return Command::NickUnavailable;
    case RplLogOn: case RplNowOn: return Command::WatchOnline;
    case RplLogOff: case RplNowOff: return Command::WatchOffline;
    case RplWatchOff: case RplWatchList: return Command::WatchOther;
    default: return Command::Other;
    }
}

// Command words compare in upper case (QString::toUpper); plain ASCII, the
// usual case, is compared without building the upper-case copy.
Command classify(QStringView command)
{
    if (command.size() == 3 && isDecimalDigit(command[0]) && isDecimalDigit(command[1])
        && isDecimalDigit(command[2])) {
        return numeric((command[0].unicode() - '0') * 100 + (command[1].unicode() - '0') * 10
                       + (command[2].unicode() - '0'));
    }
    QString upper;
    bool ascii = true;
    for (QChar c : command)
        ascii = ascii && c.unicode() < 0x80;
    if (!ascii) {
        upper = command.toString().toUpper();
        command = upper;
    }
    static const struct { QLatin1StringView word; Command kind; } words[] = {
        {QLatin1StringView("PRIVMSG"), Command::Privmsg}, {QLatin1StringView("JOIN"), Command::Join},
        {QLatin1StringView("PART"), Command::Part},       {QLatin1StringView("QUIT"), Command::Quit},
        {QLatin1StringView("KICK"), Command::Kick},       {QLatin1StringView("NICK"), Command::Nick},
        {QLatin1StringView("TOPIC"), Command::TopicChange},
    };
    for (const auto& entry : words) {
        if (command.size() == entry.word.size()
            && command.compare(entry.word, ascii ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return entry.kind;
    }
    return Command::Other;
}

int toIntOrZero(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

QStringList splitNames(QStringView text)
{
    QStringList names;
    names.reserve(text.count(u' ') + 1);
    for (QStringView name : text.tokenize(u' ', Qt::SkipEmptyParts))
        names.append(name.toString());
    return names;
}

// Servers match the PONG against what they sent, so the parameters go back
// as they came: "PING a :b c" is answered "PONG a :b c", "PING x" "PONG x".
void answerPing(const IRCLine& line, IRCConnection* conn)
{
    QString pong = QStringLiteral("PONG");
    if (!line.arguments().isEmpty()) {
        pong += u' ';
        pong += line.arguments();
    }
    conn->sendRaw(pong);
}

bool isChannelName(QStringView name)
{
    return !name.isEmpty() && QStringView(u"#&+!").contains(name.front());
}

// Registration needs some nick: one taken or held back moves on to the next
// candidate. The candidates share an erroneous nick's characters, so that
// one, like every refusal after registration (when the user asked for the
// nick), is left to the user and the nick held stays.
void refuseNick(Command kind, const IRCLine& line, IRCConnection* conn)
{
    if (!conn->isRegistered() && kind != Command::NickErroneous) {
        conn->tryNextNick();
        return;
    }
    emit conn->nickChangeRefused(line.param(1).toString(), line.trailing().toString());
}

// The welcome is addressed to the nick the server registered, which a /nick
// during registration may have changed: taken as if the server had said so.
void adoptWelcomedNick(const IRCLine& line, IRCConnection* conn)
{
    const QStringView welcomed = line.param(0);
    const QString held = conn->currentNick();
    if (!welcomed.isEmpty() && welcomed != u"*" && welcomed != held)
        emit conn->nickChanged(held, welcomed.toString());
}

void dispatch(Command kind, const IRCLine& line, IRCConnection* conn)
{
    const auto& params = line.params();
    const qsizetype count = params.size();
    const auto param = [&line](qsizetype i) { return line.param(i).toString(); };
    const auto nick = [&line] { return line.nick().toString(); };
    const auto trailing = [&line] { return line.trailing().toString(); };

    switch (kind) {
    case Command::Privmsg:
        if (count >= 1 && !line.trailing().isEmpty()) {
            const QString from = nick();
            const QString target = params[0].startsWith(u'#') ? params[0].toString() : from;
            emit conn->privmsgReceived(from, target, trailing());
        }
        break;
    case Command::Join: {
        const QString who = nick();
        const QStringView given = count > 0 ? params[0] : line.trailing();
        const QString channel = withoutLeadingColon(given).toString();
        // A JOIN that names no channel would open a nameless tab and send a
        // bare NAMES; one with a space would put a second word into it.
        if (channel.isEmpty() || channel.contains(u' '))
            break;
        emit conn->joinReceived(who, channel);
        if (who == conn->currentNick())
            conn->sendRaw(QStringLiteral("NAMES ") + channel);
        break;
    }
    case Command::Part:
        emit conn->partReceived(nick(), param(0), trailing());
        break;
    case Command::Quit:
        emit conn->quitReceived(nick(), trailing());
        break;
    case Command::Kick:
        emit conn->kickReceived(param(0), param(1), nick(), trailing());
        break;
    case Command::Nick: {
        const QStringView raw = !line.trailing().isEmpty() ? line.trailing().trimmed()
                              : count > 0                  ? params[0].trimmed()
                                                           : QStringView();
        emit conn->nickChanged(nick(), withoutLeadingColon(raw).toString());
        break;
    }
    case Command::TopicChange:
        // The new topic is the last parameter: the trailing one, or a single
        // word sent without its colon. An empty topic clears it.
        if (count >= 1 && !params[0].isEmpty() && !line.nick().isEmpty())
            emit conn->topicChanged(nick(), params[0].toString(),
                                    count >= 2 ? params[1].toString() : trailing());
        break;
    case Command::Names:
        if (count > 2)
            emit conn->namesList(params[2].toString(), splitNames(line.trailing()));
        break;
    case Command::NamesEnd:
        emit conn->namesListFinished(param(1));
        break;
    case Command::ListStart:
        conn->resetListCounters();
        if (!line.prefix().isEmpty())
            conn->setListServerName(line.prefix().toString());
        emit conn->listStartReceived();
        break;
    case Command::ListChannel:
        if (count > 2) {
            conn->addListChannel(toIntOrZero(params[2]));
            emit conn->listChannelReceived(params[1].toString(), params[2].toString(), trailing());
        }
        break;
    case Command::ListEnd:
        emit conn->listInfoReceived(conn->getListServerName(), conn->getTotalListChannels(),
                                    conn->getTotalListUsers());
        emit conn->listEndReceived();
        break;
    case Command::Topic:
        emit conn->topicReceived(param(1), trailing());
        break;
    case Command::NickErroneous:
    case Command::NickInUse:
    case Command::NickCollision:
    case Command::NickUnavailable:
        refuseNick(kind, line, conn);
        break;
    case Command::Welcome:
        adoptWelcomedNick(line, conn);
        emit conn->serverMessage(QStringLiteral("Connected and registered."));
        conn->setRegistered(true);
        emit conn->registered();
        break;
    case Command::WhoisUser:
        if (count > 4)
            emit conn->whoisUserReceived(params[1].toString(), params[2].toString(),
                                         params[3].toString(), trailing());
        break;
    case Command::WhoisServer:
        if (count > 2)
            emit conn->whoisServerReceived(params[1].toString(), params[2].toString(), trailing());
        break;
    case Command::WhoisOperator:
        if (count > 1)
            emit conn->whoisOperatorReceived(params[1].toString());
        break;
    case Command::WhoisIdle:
        if (count > 3)
            emit conn->whoisIdleReceived(params[1].toString(), toIntOrZero(params[2]),
                                         params[3].toString());
        break;
    case Command::WhoisChannels:
        if (count > 1)
            emit conn->whoisChannelsReceived(params[1].toString(), trailing());
        break;
    case Command::WhoisEnd:
        if (count > 1)
            emit conn->whoisEndReceived(params[1].toString(), params[1].toString());
        else
            emit conn->whoisEndReceived(QStringLiteral("Server"), QString());
        break;
    case Command::Away:
        if (count > 1)
            emit conn->whoisAwayReceived(params[1].toString(), trailing());
        break;
    case Command::WatchOnline:
    case Command::WatchOffline:
        // The numeric carries the status; the fifth parameter is a timestamp.
        if (count > 4)
            emit conn->watchStatus(params[1].toString(), kind == Command::WatchOnline);
        break;
    case Command::WatchOther: // watch removed, watch list: not status notices
    case Command::Other:
        break;
    }
}

} // namespace

void IRCParser::parseLine(const QString& line, IRCConnection* conn)
{
    const QStringView t = QStringView(line).trimmed();
    if (t.isEmpty())
        return;

    const IRCLine parts(t);
    if (!parts.isValid())
        return;
    // Keep-alive words compare exactly; a server's PING may carry its prefix,
    // and a server that gets no PONG drops the client.
    if (parts.command() == u"PING") {
        answerPing(parts, conn);
        return;
    }
    if (parts.command() == u"PONG")
        return;

    Command kind = classify(parts.command());
    // 437 holds back a nick or a channel; only the first is about the nick.
    if (kind == Command::NickUnavailable && isChannelName(parts.param(1)))
        kind = Command::Other;
    if (kind != Command::Other) {
        dispatch(kind, parts, conn);
        return;
    }
    if (!parts.command().isEmpty() && isDecimalDigit(parts.command().front()))
        emit conn->serverMessage(t.size() == line.size() ? line : t.toString());
}
