// Every handled command and numeric and the guards, each against a fresh
// engine registered on a loopback server so that lines the parser sends are
// seen on the wire. The splitter's own corners are in tst_ircline.
#include "EngineEventLog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"
#include "IRCParser.h"

#include <QtTest>

// A table drives one test body: a row holds the lines to parse, the signals expected and the lines
// expected on the wire. The body hands the lines straight to the static parser together with a
// connected engine, so signals show up in the event log and replies at the fake server. Both lists
// are compared whole and in order, so an extra signal or reply fails a row just as a missing one
// does. The client's nick is "me", which decides the rows about own actions.
class TestParser : public QObject
{
    Q_OBJECT

private slots:
    void parseLines_data();
    void parseLines();
};

void TestParser::parseLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("sent");

    using L = QStringList;
    // An empty list is a real expectation: nothing may be emitted or sent, not that the result is
    // ignored.
    const L none;

    // Keep-alive from the server.
    // The answer echoes the parameters as they came.
    QTest::newRow("PING with colon") << L{"PING :srv"} << none << L{"PONG :srv"};
    QTest::newRow("PING bare token") << L{"PING token"} << none << L{"PONG token"};
    QTest::newRow("PING two middle parameters") << L{"PING a b"} << none << L{"PONG a b"};
    QTest::newRow("PING middle and trailing") << L{"PING a :b c"} << none << L{"PONG a :b c"};
    QTest::newRow("PING with prefix") << L{":irc.example PING :token"} << none << L{"PONG :token"};
    // PING is matched by exact case, unlike PRIVMSG and TOPIC below: the lower-case form gets no
    // PONG.
    QTest::newRow("lower-case ping") << L{"ping :x"} << none << none;
    QTest::newRow("PONG") << L{"PONG :x"} << none << none;

    // Commands, one row per signal and then the variants.
    QTest::newRow("PRIVMSG channel, lower-case command")
        << L{":alice!u@h privmsg #room :hi there"} << L{"privmsgReceived(alice|#room|hi there)"} << none;
    // The second field is the conversation: the channel for a channel message, but the sender for
    // a private one, where the target would just be our own nick.
    QTest::newRow("PRIVMSG private") << L{":alice!u@h PRIVMSG me :hi"}
                                     << L{"privmsgReceived(alice|alice|hi)"} << none;
    // Of the channel prefixes, & is not recognised here, so the message is filed under alice and
    // the name &local is lost.
    QTest::newRow("PRIVMSG other channel prefix is private")
        << L{":alice!u@h PRIVMSG &local :hi"} << L{"privmsgReceived(alice|alice|hi)"} << none;
    // The literal is split because a hex escape takes in as many hex digits as follow: the A and C
    // of ACTION would become part of \x01.
    QTest::newRow("PRIVMSG CTCP unchanged")
        << L{":alice!u@h PRIVMSG #room :\x01" "ACTION waves\x01"}
        << L{"privmsgReceived(alice|#room|\x01" "ACTION waves\x01)"} << none;
    // The text must be a non-empty trailing parameter; this row and the next each break one half
    // of that and are dropped.
    QTest::newRow("PRIVMSG empty trailing") << L{":alice!u@h PRIVMSG #room :"} << none << none;
    QTest::newRow("PRIVMSG without colon") << L{":alice!u@h PRIVMSG #room hello"} << none << none;
    QTest::newRow("JOIN") << L{":alice!u@h JOIN #room"} << L{"joinReceived(alice|#room)"} << none;
    QTest::newRow("JOIN trailing") << L{":alice!u@h JOIN :#room"} << L{"joinReceived(alice|#room)"}
                                   << none;
    // The sender equals our own nick, so the parser also asks for the member list; the JOIN by
    // alice above sends nothing.
    QTest::newRow("own JOIN asks for NAMES")
        << L{":me!u@h JOIN #room"} << L{"joinReceived(me|#room)"} << L{"NAMES #room"};
    // No channel name holds a space, and a JOIN must name one.
    QTest::newRow("own JOIN without channel") << L{":me!u@h JOIN"} << none << none;
    QTest::newRow("own JOIN with empty trailing") << L{":me!u@h JOIN :"} << none << none;
    QTest::newRow("own JOIN with a space") << L{":me!u@h JOIN :#a b"} << none << none;
    QTest::newRow("PART") << L{":alice!u@h PART #room :bye now"}
                          << L{"partReceived(alice|#room|bye now)"} << none;
    // A missing reason is reported as an empty field, not dropped.
    QTest::newRow("QUIT without reason") << L{":alice!u@h QUIT"} << L{"quitReceived(alice|)"} << none;
    // The signal puts the channel first, then the nick kicked, then the one who kicked, so the
    // sender comes third.
    QTest::newRow("KICK") << L{":op!u@h KICK #room alice :spam"}
                          << L{"kickReceived(#room|alice|op|spam)"} << none;
    QTest::newRow("NICK trailing") << L{":alice!u@h NICK :bob"} << L{"nickChanged(alice|bob)"} << none;
    QTest::newRow("NICK middle") << L{":alice!u@h NICK bob"} << L{"nickChanged(alice|bob)"} << none;
    // The own-nick tracking runs first, inside the same emission.
    QTest::newRow("own NICK") << L{":me!u@h NICK :newme"}
                              << L{"ownNickChanged(newme)", "nickChanged(me|newme)"} << none;
    // Nicks are compared by exact case: "Me" is not "me", so ownNickChanged stays out.
    QTest::newRow("own NICK differing in case is someone else")
        << L{":Me!u@h NICK :other"} << L{"nickChanged(Me|other)"} << none;
    // Formatting codes and double spaces in the topic must survive. No split literal is needed, as
    // w is not a hex digit.
    QTest::newRow("TOPIC") << L{":alice!u@h TOPIC #room :new \x02words\x02  here"}
                           << L{"topicChanged(alice|#room|new \x02words\x02  here)"} << none;
    QTest::newRow("TOPIC lower-case, one word without colon")
        << L{":alice!u@h topic #room words"} << L{"topicChanged(alice|#room|words)"} << none;
    // Unlike an empty PRIVMSG, an empty topic is news: it means the topic was removed.
    QTest::newRow("TOPIC cleared") << L{":alice!u@h TOPIC #room :"} << L{"topicChanged(alice|#room|)"}
                                   << none;
    // A prefix without "!" is taken whole as the sender.
    QTest::newRow("TOPIC from a server") << L{":irc.example TOPIC #room :set by services"}
                                         << L{"topicChanged(irc.example|#room|set by services)"} << none;
    QTest::newRow("TOPIC without channel") << L{":alice!u@h TOPIC"} << none << none;
    QTest::newRow("TOPIC without channel, trailing only") << L{":alice!u@h TOPIC :words"} << none << none;
    QTest::newRow("TOPIC without sender") << L{"TOPIC #room :words"} << none << none;

    // Numerics.
    QTest::newRow("001") << L{":srv 001 me :Welcome"}
                         << L{"serverMessage(Connected and registered.)", "registered()"} << none;
    // The welcome names the nick the server registered, say after a /nick
    // during registration: the engine takes it as its own.
    QTest::newRow("001 for another nick")
        << L{":srv 001 other :Welcome"}
        << L{"ownNickChanged(other)", "nickChanged(me|other)", "serverMessage(Connected and registered.)",
             "registered()"}
        << none;
    // The double space must not yield an empty name, and the @ and + marks stay on the names.
    QTest::newRow("353 two spaces") << L{":srv 353 me = #room :@op +v  plain"}
                                    << L{"namesList(#room|[@op,+v,plain])"} << none;
    // The symbol before the channel and the names are both absent, so the line is dropped instead
    // of reading the wrong fields.
    QTest::newRow("353 guard") << L{":srv 353 me #room"} << none << none;
    QTest::newRow("366") << L{":srv 366 me #room :End of /NAMES list."}
                         << L{"namesListFinished(#room)"} << none;
    QTest::newRow("332") << L{":srv 332 me #room :the topic  with spaces"}
                         << L{"topicReceived(#room|the topic  with spaces)"} << none;
    QTest::newRow("311") << L{":srv 311 me alice user host * :Alice A"}
                         << L{"whoisUserReceived(alice|user|host|Alice A)"} << none;
    // The "*" is missing, which leaves the line one parameter short.
    QTest::newRow("311 guard") << L{":srv 311 me alice user host :Alice"} << none << none;
    QTest::newRow("312") << L{":srv 312 me alice srvname :Server info"}
                         << L{"whoisServerReceived(alice|srvname|Server info)"} << none;
    QTest::newRow("313") << L{":srv 313 me alice :is an IRC operator"}
                         << L{"whoisOperatorReceived(alice)"} << none;
    QTest::newRow("317") << L{":srv 317 me alice 42 1700000000 :seconds idle, signon time"}
                         << L{"whoisIdleReceived(alice|42|1700000000)"} << none;
    // Idle time is converted to a number and falls back to 0, while the signon time is passed on
    // as text, so T comes through.
    QTest::newRow("317 idle not a number") << L{":srv 317 me alice x T :seconds idle"}
                                           << L{"whoisIdleReceived(alice|0|T)"} << none;
    QTest::newRow("319") << L{":srv 319 me alice :@#room #other"}
                         << L{"whoisChannelsReceived(alice|@#room #other)"} << none;
    QTest::newRow("318") << L{":srv 318 me alice :End of WHOIS"}
                         << L{"whoisEndReceived(alice|alice)"} << none;
    // With no nick to name, the first field falls back to "Server" and the second is empty.
    QTest::newRow("318 without nick") << L{":srv 318 me"} << L{"whoisEndReceived(Server|)"} << none;
    QTest::newRow("301") << L{":srv 301 me alice :gone fishing"}
                         << L{"whoisAwayReceived(alice|gone fishing)"} << none;
    // The refused nick gets an underscore, the change is signalled and the new nick is sent,
    // without waiting for the server to confirm it. ownNickChanged is not emitted here.
    QTest::newRow("433 tries the next nick") << L{":srv 433 * me :Nickname is already in use"}
                                             << L{"nickChanged(me|me_)"} << L{"NICK me_"};
    QTest::newRow("unhandled numeric, whole trimmed line")
        << L{"  :srv 005 me CHANTYPES=# :are supported  "}
        << L{"serverMessage(:srv 005 me CHANTYPES=# :are supported)"} << none;
    // "0001" would equal 1 as a number, but with four characters it is no welcome and takes the
    // path of unhandled lines.
    QTest::newRow("numeric must be exactly three characters")
        << L{":srv 0001 me :x"} << L{"serverMessage(:srv 0001 me :x)"} << none;

    // Watch status comes from the numeric; the fifth parameter is a timestamp.
    QTest::newRow("604 online") << L{":srv 604 me alice u h 1700000000 :is online"}
                                << L{"watchStatus(alice|true)"} << none;
    QTest::newRow("600 logon") << L{":srv 600 me alice u h 1700000000 :logged online"}
                               << L{"watchStatus(alice|true)"} << none;
    QTest::newRow("601 logoff") << L{":srv 601 me alice u h 1700000000 :logged offline"}
                                << L{"watchStatus(alice|false)"} << none;
    QTest::newRow("605 offline") << L{":srv 605 me alice * * 0 :is offline"}
                                 << L{"watchStatus(alice|false)"} << none;
    // The end of a watch says nothing about presence, so no status may be signalled.
    QTest::newRow("602 stopped watching") << L{":srv 602 me alice u h 1700000000 :stopped watching"}
                                          << none << none;
    QTest::newRow("606 watch list") << L{":srv 606 me :alice bob"} << none << none;
    // Only four parameters arrive, without timestamp or text, so even a clear "online" numeric is
    // dropped.
    QTest::newRow("604 guard") << L{":srv 604 me alice u h"} << none << none;

    // Channel list counters: 321 resets, every 322 counts, 323 reports.
    QTest::newRow("list totals")
        << L{":srv 321 me Channel :Users Name", ":srv 322 me #a 5 :one", ":srv 322 me #b x :two",
             ":srv 322 me #c 10 :", ":srv 323 me :End of /LIST"}
        << L{"listStartReceived()", "listChannelReceived(#a|5|one)", "listChannelReceived(#b|x|two)",
             "listChannelReceived(#c|10|)", "listInfoReceived(srv|3|15)", "listEndReceived()"}
        << none;
    // In the row above, 5, a non-number and 10 add up to 15 over three channels. Here the first
    // count is already the largest 32-bit int, so the second must leave the sum there instead of
    // wrapping to a negative number; the channel count still goes to 2.
    QTest::newRow("list totals saturate")
        << L{":srv 321 me", ":srv 322 me #a 2147483647 :", ":srv 322 me #b 2147483647 :",
             ":srv 323 me"}
        << L{"listStartReceived()", "listChannelReceived(#a|2147483647|)",
             "listChannelReceived(#b|2147483647|)", "listInfoReceived(srv|2|2147483647)",
             "listEndReceived()"}
        << none;
    // Without a user count the channel is neither reported nor counted.
    QTest::newRow("322 guard") << L{":srv 322 me #a"} << none << none;

    // Dropped lines.
    QTest::newRow("NOTICE") << L{":srv NOTICE * :hello"} << none << none;
    QTest::newRow("MODE") << L{":alice!u@h MODE #room +o bob"} << none << none;
    // With no space the whole line is prefix and no command remains.
    QTest::newRow("prefix without space") << L{":nospace"} << none << none;
    QTest::newRow("only white space") << L{"   "} << none << none;
}

void TestParser::parseLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, events);
    QFETCH(QStringList, sent);

    FakeIrcServer server;
    QVERIFY(server.listen());
    IRCConnection conn;
    // The rows rely on the nick given here. The server sends no welcome, so the 001 rows supply it
    // themselves.
    conn.connectToServer(server.host(), server.port(), QStringLiteral("me"), QStringLiteral("Me"),
                         false);
    // Waiting for USER lets the client's registration lines arrive before they are cleared;
    // otherwise they could turn up among the lines a row expects as sent.
    QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^USER "))));
    server.clearLines();

    // Created once the link is up, so the signals of connecting stay out of the comparison.
    EngineEventLog log(&conn);
    for (const QString& line : lines)
        IRCParser::parseLine(line, &conn);
    // No waiting is needed: the signals are emitted while parseLine runs.
    QCOMPARE(log.events(), events);

    // TCP keeps order: whatever the parser sent arrives before the marker.
    conn.sendRaw(QStringLiteral("MARK"));
    QVERIFY(server.waitForLine(QRegularExpression(QStringLiteral("^MARK$"))));
    QStringList wire = server.lines();
    // The marker was sent last, so taking off the final line leaves just what the parser wrote.
    // For a row that expects nothing, the list is then empty.
    wire.removeLast();
    QCOMPARE(wire, sent);
    QVERIFY(server.hangUp(conn));
}

QTEST_GUILESS_MAIN(TestParser)
#include "tst_parser.moc"
