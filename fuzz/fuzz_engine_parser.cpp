// Feeds every line of the input, as a server would send them, to the line
// parser of a fresh engine that has no socket, and checks what the parser
// hands on. The sanitizers catch reads outside the tokens; the checks below
// catch signals whose texts could not have come from the line.

#include "IRCConnection.h"
#include "IRCParser.h"

#include <QCoreApplication>
#include <QStringTokenizer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& line)
{
    std::fprintf(stderr, "fuzz_engine_parser: %s for line: %s\n", what,
                 qPrintable(line.toHtmlEscaped()));
    std::abort();
}

void expect(bool condition, const char* what, const QString& line)
{
    if (!condition)
        fail(what, line);
}

// Every text the parser emits is cut out of the line it was given.
void expectPartOf(const QString& text, const QString& line, const char* what)
{
    expect(line.contains(text), what, line);
}

// ownBefore: the engine's own nick before the line, the one old nick that
// need not come from the line (a welcome addressed to another nick).
void watchSignals(IRCConnection& conn, const QString& line, const QString& ownBefore)
{
    QObject::connect(&conn, &IRCConnection::privmsgReceived,
                     [&line](const QString& from, const QString& target, const QString& text) {
                         expect(!text.isEmpty(), "empty private message text", line);
                         expectPartOf(from, line, "privmsg sender");
                         expectPartOf(target, line, "privmsg target");
                         expectPartOf(text, line, "privmsg text");
                     });
    QObject::connect(&conn, &IRCConnection::namesList,
                     [&line](const QString& channel, const QStringList& names) {
                         expectPartOf(channel, line, "names channel");
                         for (const QString& name : names) {
                             expect(!name.isEmpty(), "empty member entry", line);
                             expect(!name.contains(u' '), "member entry with a space", line);
                             expectPartOf(name, line, "member entry");
                         }
                     });
    QObject::connect(&conn, &IRCConnection::nickChanged,
                     [&line, &ownBefore](const QString& oldNick, const QString& newNick) {
                         if (!oldNick.isEmpty() && oldNick != ownBefore)
                             expectPartOf(oldNick, line, "old nick");
                         expect(!newNick.startsWith(u':') || line.contains(u"::"),
                                "new nick kept its colon", line);
                     });
    QObject::connect(&conn, &IRCConnection::nickChangeRefused,
                     [&line](const QString& nick, const QString& reason) {
                         expectPartOf(nick, line, "refused nick");
                         expectPartOf(reason, line, "refusal reason");
                     });
    QObject::connect(&conn, &IRCConnection::topicChanged,
                     [&line](const QString& nick, const QString& channel, const QString& topic) {
                         expect(!nick.isEmpty(), "topic change without a setter", line);
                         expect(!channel.isEmpty(), "topic change without a channel", line);
                         expectPartOf(nick, line, "topic setter");
                         expectPartOf(channel, line, "topic channel");
                         expectPartOf(topic, line, "new topic");
                     });
    QObject::connect(&conn, &IRCConnection::listInfoReceived,
                     [&line](const QString&, int channels, int) {
                         expect(channels >= 0, "negative channel count", line);
                     });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_engine_parser";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // A fresh engine per input, so a crash reproduces from its input alone.
    IRCConnection conn;
    QString line;
    QString ownBefore;
    watchSignals(conn, line, ownBefore);
    for (const QStringView part : QStringTokenizer(text, u"\r\n")) {
        line = part.toString();
        ownBefore = conn.currentNick();
        IRCParser::parseLine(line, &conn);
    }
    return 0;
}
