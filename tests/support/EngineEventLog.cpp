/*
 * Turns signal emissions into lines of text that a test can compare. The constructor passes each
 * signal to record(), which connects it to a lambda; on emission the lambda formats the arguments
 * through the text() overloads and appends the result to log. The queries only read log, and the
 * two waits run the event loop until it holds what they look for. A further signal needs its own
 * record() call, and a text() overload if its argument types have none.
 */
#include "EngineEventLog.h"

#include "IRCConnection.h"

#include <QTest>

namespace {

// The overloads have to stand above format(): argument-dependent lookup does not search this
// unnamed namespace, so the template finds only those declared before it.
QString text(const QString& value) { return value; }
// Elements are not escaped: the one element "a,b" and the two "a" and "b" both give [a,b].
QString text(const QStringList& value) { return QLatin1Char('[') + value.join(QLatin1Char(',')) + QLatin1Char(']'); }
QString text(int value) { return QString::number(value); }
// Without this overload a bool would be promoted to int and logged as 1 or 0.
QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

template <typename... Args>
QString format(const char* name, const Args&... args)
{
    // The arguments 5 and true give "name(5|true)"; a signal without arguments leaves the list
    // empty and gives "name()".
    QStringList parts{text(args)...};
    return QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QLatin1Char('|'))
        + QLatin1Char(')');
}

} // namespace

template <typename... Args>
void EngineEventLog::record(IRCConnection* conn, const char* name,
                            void (IRCConnection::*signal)(Args...))
{
    // With this as context the connection ends when the log is destroyed. The lambda keeps only
    // the pointer name, so it must outlive the connection, as the constructor's literals do.
    connect(conn, signal, this, [this, name](Args... args) { log.append(format(name, args...)); });
}

EngineEventLog::EngineEventLog(IRCConnection* conn, QObject* parent)
    : QObject(parent)
{
    record(conn, "connected", &IRCConnection::connected);
    record(conn, "registered", &IRCConnection::registered);
    record(conn, "disconnected", &IRCConnection::disconnected);
    record(conn, "errorOccurred", &IRCConnection::errorOccurred);
    record(conn, "connectionFailed", &IRCConnection::connectionFailed);
    record(conn, "rawMessageReceived", &IRCConnection::rawMessageReceived);
    record(conn, "serverMessage", &IRCConnection::serverMessage);
    record(conn, "privmsgReceived", &IRCConnection::privmsgReceived);
    record(conn, "joinReceived", &IRCConnection::joinReceived);
    record(conn, "partReceived", &IRCConnection::partReceived);
    record(conn, "nickChanged", &IRCConnection::nickChanged);
    record(conn, "namesList", &IRCConnection::namesList);
    record(conn, "namesListFinished", &IRCConnection::namesListFinished);
    record(conn, "topicReceived", &IRCConnection::topicReceived);
    record(conn, "topicChanged", &IRCConnection::topicChanged);
    record(conn, "quitReceived", &IRCConnection::quitReceived);
    record(conn, "kickReceived", &IRCConnection::kickReceived);
    record(conn, "listStartReceived", &IRCConnection::listStartReceived);
    record(conn, "listChannelReceived", &IRCConnection::listChannelReceived);
    record(conn, "listEndReceived", &IRCConnection::listEndReceived);
    record(conn, "listInfoReceived", &IRCConnection::listInfoReceived);
    record(conn, "whoisUserReceived", &IRCConnection::whoisUserReceived);
    record(conn, "whoisServerReceived", &IRCConnection::whoisServerReceived);
    record(conn, "whoisOperatorReceived", &IRCConnection::whoisOperatorReceived);
    record(conn, "whoisIdleReceived", &IRCConnection::whoisIdleReceived);
    record(conn, "whoisChannelsReceived", &IRCConnection::whoisChannelsReceived);
    record(conn, "whoisEndReceived", &IRCConnection::whoisEndReceived);
    record(conn, "whoisAwayReceived", &IRCConnection::whoisAwayReceived);
    record(conn, "watchStatus", &IRCConnection::watchStatus);
    record(conn, "ownNickChanged", &IRCConnection::ownNickChanged);
    record(conn, "nickChangeRefused", &IRCConnection::nickChangeRefused);
}

QStringList EngineEventLog::events() const
{
    return log;
}

QStringList EngineEventLog::named(const QString& signalName) const
{
    // The parenthesis ends the name: "namesList" would otherwise also find namesListFinished
    // events.
    const QString start = signalName + QLatin1Char('(');
    QStringList out;
    for (const QString& event : log) {
        if (event.startsWith(start))
            out.append(event);
    }
    return out;
}

void EngineEventLog::clear()
{
    log.clear();
}

bool EngineEventLog::waitFor(const QString& event, int timeoutMs) const
{
    // Compares the whole text, so "registered()" is found but "registered" is not.
    return QTest::qWaitFor([&] { return log.contains(event); }, timeoutMs);
}

bool EngineEventLog::waitForName(const QString& signalName, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return !named(signalName).isEmpty(); }, timeoutMs);
}
