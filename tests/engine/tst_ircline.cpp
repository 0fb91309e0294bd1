// The line splitter on its own: prefix, command, middle parameters and
// trailing parameter of one server line, with no engine and no socket.
#include "IRCLine.h"

#include <QtTest>

namespace {

// Makes owned strings from the views, so that the result can be compared with a QStringList
// column.
QStringList texts(const IRCLine::Params& params)
{
    QStringList list;
    for (QStringView param : params)
        list.append(param.toString());
    return list;
}

QStringList numbered(int first, int count)
{
    QStringList list;
    for (int i = first; i < first + count; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

// Qt Test fills a table from each function ending in _data and then runs the slot of the same base
// name once per row. split() checks the pieces of a line one by one, arguments() the undivided
// rest after the command.
class TestIrcLine : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void arguments_data();
    void arguments();
};

void TestIrcLine::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QString>("nick");

    using L = QStringList;
    // A null string. QString comparison treats null and empty as equal, so the rows check that a
    // part has no text, not whether it was absent or empty.
    const QString none;

    QTest::newRow("all four parts") << ":alice!u@h PRIVMSG #room :hi there" << true << "alice!u@h"
                                    << "PRIVMSG" << L{"#room"} << "hi there" << "alice";
    QTest::newRow("no prefix") << "PRIVMSG #room :hi" << true << none << "PRIVMSG" << L{"#room"}
                               << "hi" << none;
    QTest::newRow("command only") << "QUIT" << true << none << "QUIT" << L{} << none << none;
    QTest::newRow("prefix and command only") << ":alice!u@h QUIT" << true << "alice!u@h" << "QUIT"
                                             << L{} << none << "alice";
    // The splitter does not change case, so a caller that wants to match commands regardless of
    // case has to do so itself.
    QTest::newRow("command kept as received") << ":a!u privmsg #r :x" << true << "a!u" << "privmsg"
                                              << L{"#r"} << "x" << "a";

    // A prefix needs a space after it; an empty one is still a prefix.
    QTest::newRow("prefix without space") << ":nospace" << false << none << none << L{} << none
                                          << none;
    QTest::newRow("colon alone") << ":" << false << none << none << L{} << none << none;
    // The space directly after the colon ends a prefix of length zero, and the line stays valid:
    // the command is NOTICE, and both prefix and nick are empty.
    QTest::newRow("empty prefix") << ": NOTICE x" << true << none << "NOTICE" << L{"x"} << none
                                  << none;

    // Middle parameters.
    QTest::newRow("two spaces give an empty parameter")
        << ":srv MODE #room  +o" << true << "srv" << "MODE" << L{"#room", "", "+o"} << none
        << "srv";
    // One space ends the command and the next one ends a parameter of length zero, hence "" before
    // "x". Runs of spaces are not collapsed, so positions shift with them.
    QTest::newRow("two spaces after the command")
        << "CMD  x" << true << none << "CMD" << L{"", "x"} << none << none;
    // "bob" lands in the parameters and the trailing part stays empty. Code that accepts both
    // "NICK bob" and "NICK :bob" must look in both places.
    QTest::newRow("last parameter without colon is a middle one")
        << ":alice!u@h NICK bob" << true << "alice!u@h" << "NICK" << L{"bob"} << none << "alice";
    // A colon starts the trailing part only at the beginning of a parameter: "b:c" stays whole,
    // ":x" becomes "x".
    QTest::newRow("colon inside a middle parameter")
        << "MODE #r b:c :x" << true << none << "MODE" << L{"#r", "b:c"} << "x" << none;
    QTest::newRow("space at the end adds no parameter")
        << "JOIN #room " << true << none << "JOIN" << L{"#room"} << none << none;
    // The parameter list is empty here and does not hold one empty string, unlike the case of two
    // spaces with text after them.
    QTest::newRow("space after the command adds no parameter")
        << "JOIN " << true << none << "JOIN" << L{} << none << none;
    // The expected list is 1 to 20 in order, so no parameter may be lost, reordered or folded into
    // the trailing part when there are many.
    QTest::newRow("more parameters than fit inline")
        << "CMD " + numbered(1, 20).join(u' ') + " :end" << true << none << "CMD"
        << numbered(1, 20) << "end" << none;

    // The trailing parameter.
    QTest::newRow("trailing keeps spaces and colons")
        << ":a!u PRIVMSG #r :one  two :three" << true << "a!u" << "PRIVMSG" << L{"#r"}
        << "one  two :three" << "a";
    QTest::newRow("empty trailing") << ":a!u PRIVMSG #r :" << true << "a!u" << "PRIVMSG" << L{"#r"}
                                    << none << "a";
    // With no middle parameter the list must be empty; ":gone" must not be taken for the first
    // one.
    QTest::newRow("trailing right after the command")
        << ":a!u QUIT :gone now" << true << "a!u" << "QUIT" << L{} << "gone now" << "a";
    // A numeric stays text, so the leading zeros of "005" survive. The prefix has no '!', which
    // makes the nick the whole server name.
    QTest::newRow("numeric with middle and trailing")
        << ":irc.example.net 005 me CHANTYPES=# :are supported" << true << "irc.example.net"
        << "005" << L{"me", "CHANTYPES=#"} << "are supported" << "irc.example.net";

    // The nick is the prefix up to its first '!'.
    QTest::newRow("nick before the first bang")
        << ":a!b!c JOIN #r" << true << "a!b!c" << "JOIN" << L{"#r"} << none << "a";
    // The '!' is at index 0, so the nick is the empty text before it, while the prefix keeps all
    // of "!u@h".
    QTest::newRow("bang at the start of the prefix")
        << ":!u@h JOIN #r" << true << "!u@h" << "JOIN" << L{"#r"} << none << none;
    // The emoji takes two UTF-16 code units, so this row also shows that cutting the line into
    // pieces leaves such a pair intact.
    QTest::newRow("text beyond ASCII")
        << QStringLiteral(":zoë!u PRIVMSG #café :grüß dich 🙂") << true
        << QStringLiteral("zoë!u") << "PRIVMSG" << L{QStringLiteral("#café")}
        << QStringLiteral("grüß dich 🙂") << QStringLiteral("zoë");
}

void TestIrcLine::split()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);

    // The pieces are read as views, so the row's string is kept in a named local for as long as
    // they are in use.
    const IRCLine parts(line);
    QCOMPARE(parts.isValid(), valid);

    // QTEST compares with the column of that name in the current row. Rows with an invalid line
    // come through here too, so the accessors must return empty text for such a line.
    QTEST(parts.prefix().toString(), "prefix");
    QTEST(parts.command().toString(), "command");
    QTEST(texts(parts.params()), "params");
    QTEST(parts.trailing().toString(), "trailing");
    QTEST(parts.nick().toString(), "nick");

    QFETCH(QStringList, params);
    // Access by index must agree with the list compared above.
    for (qsizetype i = 0; i < params.size(); ++i)
        QCOMPARE(parts.param(i).toString(), params.at(i));
    // One past the last index must give an empty result and not fail; for a row without parameters
    // this is param(0).
    QVERIFY(parts.param(params.size()).isEmpty());
}

// What a PING is answered with: everything after the command, as it came.
void TestIrcLine::arguments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("arguments");

    // The colon belongs to the result, unlike in trailing(), so the text can be sent back
    // unchanged.
    QTest::newRow("trailing only") << "PING :x y" << ":x y";
    QTest::newRow("middle and trailing") << ":srv PING a :b  c" << "a :b  c";
    // Only the first space separates; the second is kept as the start of the arguments.
    QTest::newRow("two spaces after the command") << "PING  a" << " a";
    QTest::newRow("command only") << "PING" << "";
    QTest::newRow("invalid") << ":nospace" << "";
}

void TestIrcLine::arguments()
{
    QFETCH(QString, line);
    // The temporary lives until the whole comparison is done, and toString() copies the text out
    // before that.
    QTEST(IRCLine(line).arguments().toString(), "arguments");
}

QTEST_APPLESS_MAIN(TestIrcLine)
#include "tst_ircline.moc"
