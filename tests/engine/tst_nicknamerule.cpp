// The one rule for what can never be a nickname, shared by the connect
// dialog, the server editor, the nick dialog and /nick.

#include "NicknameRule.h"

#include <QtTest>

// One table serves both functions of the rule: each row gives a nick and the exact message
// expected, and an empty message means that the nick is acceptable.
class tst_NicknameRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void problem_data();
    void problem();
};

void tst_NicknameRule::problem_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("problem");

    const QString space = QStringLiteral("A nickname cannot contain spaces.");
    const QString control = QStringLiteral("A nickname cannot contain control characters.");
    // Builds the message for a character refused at any position; leading() does so for one
    // refused only in front. inside(",") gives: A nickname cannot contain “,”.
    const auto inside = [](const char* ch) {
        return QStringLiteral("A nickname cannot contain \u201C%1\u201D.").arg(QLatin1String(ch));
    };
    const auto leading = [](const char* ch) {
        return QStringLiteral("A nickname cannot begin with \u201C%1\u201D.").arg(QLatin1String(ch));
    };

    QTest::newRow("empty") << "" << "A nickname cannot be empty.";
    QTest::newRow("space") << "my nick" << space;
    QTest::newRow("leading space") << " nick" << space;
    // Tab, CR and LF are control characters as well, but the message about spaces wins, so white
    // space has to be tested first.
    QTest::newRow("tab") << "my\tnick" << space;
    QTest::newRow("CR") << "nick\r" << space;
    // A line break ends an IRC line, so the text after it would be read as a command of its own.
    QTest::newRow("LF") << "nick\nQUIT" << space;
    // White space beyond ASCII counts too.
    QTest::newRow("no-break space") << QStringLiteral("my\u00A0nick") << space;
    // The explicit length of 5 keeps the text after the NUL; without it the string would end at
    // "ni".
    QTest::newRow("NUL") << QString::fromUtf16(u"ni\0ck", 5) << control;
    QTest::newRow("bell") << "ni\ack" << control;
    // DEL lies above the printable ASCII range, so a test for codes below the space would miss it.
    QTest::newRow("DEL") << "nick\x7f" << control;
    // IRC uses these characters around names: the comma separates list entries, '*' and '?' are
    // wildcards in masks, and '!' and '@' divide nick, user and host.
    QTest::newRow("comma") << "a,b" << inside(",");
    QTest::newRow("star") << "a*" << inside("*");
    QTest::newRow("question mark") << "a?" << inside("?");
    QTest::newRow("exclamation mark") << "a!b" << inside("!");
    QTest::newRow("at") << "a@b" << inside("@");
    QTest::newRow("leading colon") << ":a" << leading(":");
    QTest::newRow("leading hash") << "#a" << leading("#");
    QTest::newRow("leading ampersand") << "&a" << leading("&");
    QTest::newRow("leading dollar") << "$a" << leading("$");

    // Some server takes each of these.
    QTest::newRow("plain") << "nick" << "";
    QTest::newRow("specials") << "[n]i\\c`k_^{|}" << "";
    // The four characters refused in front are allowed further on.
    QTest::newRow("colon, hash, ampersand, dollar inside") << "a:b#c&d$" << "";
    QTest::newRow("leading digit") << "1nick" << "";
    QTest::newRow("leading dash") << "-nick" << "";
    QTest::newRow("Cyrillic") << QStringLiteral("\u041D\u0438\u043A") << "";
    QTest::newRow("Japanese") << QStringLiteral("\u65E5\u672C") << "";
}

void tst_NicknameRule::problem()
{
    QFETCH(QString, nick);
    QFETCH(QString, problem);
    QCOMPARE(NicknameRule::problem(nick), problem);
    // The two functions must agree: a nick is acceptable exactly when there is no problem to
    // report.
    QCOMPARE(NicknameRule::isAcceptable(nick), problem.isEmpty());
}

QTEST_MAIN(tst_NicknameRule)
#include "tst_nicknamerule.moc"
