/*
 * Checks how raw IRC text becomes HTML, plain text and formatted document fragments, how nicks get
 * colours, and how emoji are found and given their font. For the table-driven tests, a _data
 * method fills rows and the method of the same name runs once for each row, fetching the columns
 * by the names the table gave them. Expected results are mainly exact strings; hostile topics are
 * instead held against a pattern of permitted tags. Two helpers read a QTextDocument back, so some
 * checks rest on what Qt's rich text makes of the result. Several test methods share a name with
 * the free function they test, hence the leading :: in those calls.
 */
#include "RichText.h"

#include "Emoji.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The control characters are kept out of the literals because a hex escape takes in every hex
// digit behind it: "\x02bold" would read the b as part of the number.
const QString B(QChar(0x02));
const QString C(QChar(0x03));
const QString I(QChar(0x1D));
const QString U(QChar(0x1F));

QString span(const QString& style)
{
    return QStringLiteral("<span style=\"%1\">").arg(style);
}

// "text|href" for every fragment of the document, href empty for plain text.
QStringList fragments(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // A fragment is a stretch of one character format, so neighbouring pieces with equal
        // formats come out as a single entry. An empty document has a block but no fragments and
        // gives an empty list.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            out << f.text() + QLatin1Char('|') + f.charFormat().anchorHref();
        }
    }
    return out;
}

// Returns the link targets as Qt's HTML parser sees them, with entities decoded: href="a&amp;b"
// comes back as a&b. A link split over several formats is listed once for each fragment.
QStringList anchorTargets(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QStringList targets;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                targets << it.fragment().charFormat().anchorHref();
    return targets;
}

} // namespace

// Qt Test calls the private slots as tests, except that a slot ending in _data is called ahead of
// its partner to fill the table. Both names must therefore match exactly.
class TestRichText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorTable();

    void ircToHtml_data();
    void ircToHtml();

    void linkifyHtml_data();
    void linkifyHtml();

    void topicToHtml_data();
    void topicToHtml();

    void hostileTopicMakesOnlyAllowedMarkup_data();
    void hostileTopicMakesOnlyAllowedMarkup();

    void ampersandInTopicLink();

    void nickColor_data();
    void nickColor();

    void ircToPlainText_data();
    void ircToPlainText();

    void insertMessageWithLinks_data();
    void insertMessageWithLinks();
    void insertMessageWithLinksFormats();

    void emojiRuns_data();
    void emojiRuns();
    void emojiFontInHtml();
};

void TestRichText::colorTable()
{
    const char* names[16] = {"#ffffff", "#000000", "#000080", "#008000", "#ff0000", "#800000",
                             "#800080", "#ffa500", "#ffff00", "#00ff00", "#008080", "#00ffff",
                             "#0000ff", "#ff00ff", "#808080", "#c0c0c0"};
    for (int i = 0; i < 16; ++i)
        QCOMPARE(ircColorTable[i].name(), QLatin1String(names[i]));
    // Colour 14 has 128 in each channel, yet the expected brightness is 127, so the exact result
    // of the calculation is pinned here.
    QCOMPARE(ircColorBrightness(ircColorTable[14]), 127);
    // Each entry is itself a colour index: 1 (black) goes on the light backgrounds 0, 7, 8, 9, 11
    // and 15, and 0 (white) on the others.
    const int contrast[16] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        QCOMPARE(ircContrastForeground(i), contrast[i]);
}

void TestRichText::ircToHtml_data()
{
    QTest::addColumn<QString>("irc");
    QTest::addColumn<QString>("html");

    const QString red = span("color:#ff0000;");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("bold") << B + "bold" + B << "<b>bold</b>";
    QTest::newRow("italic underline") << I + "a" + I + U + "b" + U << "<i>a</i><u>b</u>";
    QTest::newRow("fg") << C + "4text" << red + "text</span>";
    // The foreground comes before the background in the style; the tag pattern in
    // hostileTopicMakesOnlyAllowedMarkup counts on that order too.
    QTest::newRow("fg bg order") << C + "4,2x" << span("color:#ff0000;background-color:#000080;") + "x</span>";
    // Numbers past the table end at its last entry: 99 becomes 15, which is #c0c0c0. The same
    // holds for backgrounds.
    QTest::newRow("fg clamps") << C + "99x" << span("color:#c0c0c0;") + "x</span>";
    QTest::newRow("bg clamps") << C + "4,99x" << span("color:#ff0000;background-color:#c0c0c0;") + "x</span>";
    // The whole digit run is one number here, so 123 is clamped to 15 and no text is left for the
    // span. ircToPlainText takes two digits at most instead.
    QTest::newRow("three digits one number") << C + "123" << span("color:#c0c0c0;") + "</span>";
    QTest::newRow("leading zero") << C + "04x" << red + "x</span>";
    // A run this long fits no integer type, so the value has to be held down while or after it is
    // read; it must still end as 15 and not wrap round to some other colour.
    QTest::newRow("huge digit run") << C + QString(5000, '9') + "x" << span("color:#c0c0c0;") + "x</span>";
    QTest::newRow("huge bg run") << C + "1," + QString(400, '7') + "x"
                                 << span("color:#000000;background-color:#c0c0c0;") + "x</span>";
    // U+0664 is the Arabic-Indic digit four. It counts as a digit with its numeric value and gives
    // colour 4, red.
    QTest::newRow("unicode digit") << C + QChar(0x0664) + "x" << red + "x</span>";
    // The comma is swallowed even though no background number follows. ircToPlainText keeps it in
    // the same case.
    QTest::newRow("comma then letter") << C + "4,a" << red + "a</span>";
    QTest::newRow("comma at end") << C + "4," << red + "</span>";
    // Without a number the code ends the open colour and takes nothing else with it, so ",5x"
    // stays as text.
    QTest::newRow("no number closes only") << C + "4a" + C + ",5x" << red + "a</span>,5x";
    QTest::newRow("bare code at end") << "a" + C << "a";
    // Equal foreground and background would hide the text, so the foreground is replaced by the
    // one ircContrastForeground names: entry 8 is 1, black, while 4 and 14 are 0, white.
    QTest::newRow("8,8 black on yellow") << C + "8,8x" << span("color:#000000;background-color:#ffff00;") + "x</span>";
    QTest::newRow("4,4 white on red") << C + "4,4x" << span("color:#ffffff;background-color:#ff0000;") + "x</span>";
    QTest::newRow("14,14 white on grey") << C + "14,14x"
                                         << span("color:#ffffff;background-color:#808080;") + "x</span>";
    // A new colour closes the span before it opens its own, so there is never more than one colour
    // span to close.
    QTest::newRow("spans never nest") << C + "4a" + C + "3b" << red + "a</span>" + span("color:#008000;") + "b</span>";
    QTest::newRow("colour leaves bold") << B + C + "4a" + C + "b" << "<b>" + red + "a</span>b</b>";
    // A closing code writes its end tag where it stands, even when a tag opened later is still
    // open. The overlap is expected output; nothing is closed and opened again to nest it.
    QTest::newRow("no re-nesting") << B + "a" + U + "b" + B + "c" + U << "<b>a<u>b</b>c</u>";
    // Whatever is still open at the end of the text is closed there: the colour span first, then
    // underline, italic and bold.
    QTest::newRow("close order at end") << B + I + U + C + "4x" << "<b><i><u>" + red + "x</span></u></i></b>";
    // Double quotes are escaped because the text can end up inside an href="..." attribute; the
    // apostrophe stays, since the attributes are written with double quotes.
    QTest::newRow("escapes") << "<a href=\"x\">&'" << "&lt;a href=&quot;x&quot;&gt;&amp;'";
    // Reset and reverse have no HTML form here: both characters go through unchanged and don't
    // close what is open.
    QTest::newRow("reset reverse pass") << QString(QChar(0x0F)) + "a" + QChar(0x16)
                                        << QString(QChar(0x0F)) + "a" + QChar(0x16);
    QTest::newRow("line break kept") << "a\nb" << "a\nb";
}

void TestRichText::ircToHtml()
{
    QFETCH(QString, irc);
    QFETCH(QString, html);
    QCOMPARE(::ircToHtml(irc), html);
}

void TestRichText::linkifyHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("linked");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("web after space") << "see http://a.b/c now"
                                     << "see <a href=\"http://a.b/c\">http://a.b/c</a> now";
    QTest::newRow("https at start") << "https://a.b" << "<a href=\"https://a.b\">https://a.b</a>";
    // The scheme is matched in lower case only, so this stays plain text.
    QTest::newRow("capital scheme") << "HTTP://a.b" << "HTTP://a.b";
    // A web address runs on to the next white space or tag, so closing brackets and full stops
    // become part of the link. The opening bracket before it doesn't prevent the link.
    QTest::newRow("trailing punctuation") << "(http://a.b/c)." << "(<a href=\"http://a.b/c).\">http://a.b/c).</a>";
    // An address directly behind the > of a tag is left alone. With a space in between, as in the
    // next row, it is linked, and the link ends before the following tag.
    QTest::newRow("right after tag") << "<b>http://a.b</b>" << "<b>http://a.b</b>";
    QTest::newRow("ends at tag") << "<b> http://a.b</b>x" << "<b> <a href=\"http://a.b\">http://a.b</a></b>x";
    // The address follows a space but lies inside an attribute; a link put there would break the
    // tag apart.
    QTest::newRow("inside tag") << "<span title=\"x http://a.b\">t</span>" << "<span title=\"x http://a.b\">t</span>";
    // Unlike a web address, an email address leaves the final full stop outside.
    QTest::newRow("email") << "mail me@x.org." << "mail <a href=\"mailto:me@x.org\">me@x.org</a>.";
    // The web address wins over the email address within it, otherwise one link would be nested in
    // the other.
    QTest::newRow("email in web") << "go http://h.com/?m=me@x.org"
                                  << "go <a href=\"http://h.com/?m=me@x.org\">http://h.com/?m=me@x.org</a>";
    QTest::newRow("email without dot") << "me@host" << "me@host";
    QTest::newRow("email then web") << "a@b.cc http://x.y"
                                    << "<a href=\"mailto:a@b.cc\">a@b.cc</a> <a href=\"http://x.y\">http://x.y</a>";
    // A passed-over address must not stop the search: the later one still gets its link.
    QTest::newRow("skipped then linked") << "<b>http://a.b</b> http://c.d"
                                         << "<b>http://a.b</b> <a href=\"http://c.d\">http://c.d</a>";
}

void TestRichText::linkifyHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, linked);
    QCOMPARE(::linkifyHtml(html), linked);
}

void TestRichText::topicToHtml_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("html");

    // The code has become a tag by the time links are looked for, so the address ends at <b> and
    // the control character doesn't get into the href.
    QTest::newRow("link then bold code") << "see http://a.b" + B + "x" + B
                                         << "see <a href=\"http://a.b\">http://a.b</a><b>x</b>";
    QTest::newRow("link then colour code") << "see http://a.b" + C + "4x"
                                           << "see <a href=\"http://a.b\">http://a.b</a>" + span("color:#ff0000;")
                                                  + "x</span>";
    // Here the code turns into a tag directly in front of the address, and the rule for addresses
    // behind a tag keeps it plain.
    QTest::newRow("link after bold code") << B + "http://a.b" + B << "<b>http://a.b</b>";
    // The underline opened by the last character is closed at the end of the text, which leaves an
    // empty pair.
    QTest::newRow("email then code") << "x@y.com" + U << "<a href=\"mailto:x@y.com\">x@y.com</a><u></u>";
}

void TestRichText::topicToHtml()
{
    QFETCH(QString, topic);
    QFETCH(QString, html);
    QCOMPARE(ircTopicToHtml(topic), html);
}

// These topics try to bring in tags and attributes of their own, or to confuse the reading of
// codes and links. A row holds input only, as the check is the same for each of them.
void TestRichText::hostileTopicMakesOnlyAllowedMarkup_data()
{
    QTest::addColumn<QString>("topic");

    QTest::newRow("script tag") << "<script>alert(1)</script>";
    QTest::newRow("attribute break") << "\"><img src=x onerror=alert(1)>";
    QTest::newRow("quote in link") << "http://x.y/\"onmouseover=\"alert(1)";
    QTest::newRow("tag in link") << "http://x.y/?q=<script>";
    QTest::newRow("javascript text") << "javascript:alert(1) and javascript://x.y";
    // Entities in a topic are ordinary text: the ampersand itself is escaped, so "&lt;" goes out
    // as "&amp;lt;" and is shown as typed.
    QTest::newRow("entities") << "&lt;b&gt; &amp; &#60;a href=x&#62;";
    QTest::newRow("unterminated codes") << B + I + U + C + "4," + C;
    QTest::newRow("long colour digits") << C + QString(20000, '8') + "," + QString(20000, '1') + "x";
    QTest::newRow("link into codes") << "http://a.b/" + B + C + "4,5" + U + "x http://c.d/" + C;
    QTest::newRow("email with quotes") << "\"a@b.cc\"<x@y.org>";
    QTest::newRow("apostrophes") << "http://a.b/'onclick='x' 'y'";
}

// Converts the topic and checks the result twice: as a string, where each tag must fit the
// permitted pattern and each ampersand must begin a known entity, and as a parsed document, where
// each link must have a permitted scheme.
void TestRichText::hostileTopicMakesOnlyAllowedMarkup()
{
    QFETCH(QString, topic);
    const QString html = ircTopicToHtml(topic);

    // Anchored at both ends, so a permitted tag with one more attribute fails. The href part
    // excludes quotes, angle brackets and white space, the characters that could end the attribute
    // or the tag.
    static const QRegularExpression allowedTag(QStringLiteral(
        "^<(/?[biu]|/span|/a|span style=\"(color:#[0-9a-f]{6};)?(background-color:#[0-9a-f]{6};)?\""
        "|a href=\"(https?://|mailto:)[^\"<>\\s]*\")>$"));
    // The closing > is optional so that an unfinished tag at the end is caught as well; it then
    // fails allowedTag, which demands the >.
    static const QRegularExpression anyTag(QStringLiteral("<[^>]*>?"));
    // Numeric entities such as &#60; count as bare too, since the conversion is expected to write
    // just these four named ones.
    static const QRegularExpression bareAmpersand(QStringLiteral("&(?!(lt|gt|amp|quot);)"));

    for (auto it = anyTag.globalMatch(html); it.hasNext();) {
        const QString tag = it.next().captured();
        QVERIFY2(allowedTag.match(tag).hasMatch(), qPrintable(tag));
    }
    QVERIFY2(!bareAmpersand.match(html).hasMatch(), qPrintable(html));

    // Looks at the targets after entities are decoded, which is what a click would open, and not
    // at their escaped spelling.
    for (const QString& target : anchorTargets(html))
        QVERIFY2(target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://"))
                     || target.startsWith(QLatin1String("mailto:")),
                 qPrintable(target));
}

// Follows one ampersand through the whole way: escaped once in the HTML, and back to a single & in
// both the shown text and the link target. Escaping it twice would leave "&amp;" in the target.
void TestRichText::ampersandInTopicLink()
{
    const QString html = ircTopicToHtml(QStringLiteral("q http://x.y/?a=1&b=2"));
    QVERIFY(html.contains(QLatin1String("href=\"http://x.y/?a=1&amp;b=2\"")));

    QTextDocument doc;
    doc.setHtml(html);
    QCOMPARE(doc.toPlainText(), QStringLiteral("q http://x.y/?a=1&b=2"));
    QCOMPARE(anchorTargets(html), QStringList{QStringLiteral("http://x.y/?a=1&b=2")});
}

void TestRichText::nickColor_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("color");

    // An empty nick has no characters to hash and is expected to give this grey.
    QTest::newRow("empty") << QString() << "#666666";
    QTest::newRow("a") << "a" << "#424242";
    QTest::newRow("abc") << "abc" << "#1565c0";
    // Both spellings expect the same colour, so a nick keeps its colour when its case changes.
    QTest::newRow("Alice") << "Alice" << "#9e9e9e";
    QTest::newRow("alice") << "alice" << "#9e9e9e";
    // Hashed over both surrogates (index 3), not over the code point (index 0).
    QTest::newRow("outside BMP") << QString::fromUcs4(U"\U0001F600") << "#2e7d32";
}

void TestRichText::nickColor()
{
    QFETCH(QString, nick);
    QFETCH(QString, color);
    QCOMPARE(::nickColor(nick).name(), color);
}

void TestRichText::insertMessageWithLinks_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("plain") << "hello world" << QStringList{"hello world|"};
    // The message goes in as text and not as HTML, so tags and entities appear as they were typed.
    QTest::newRow("markup is text") << "<b>&amp;</b>" << QStringList{"<b>&amp;</b>|"};
    QTest::newRow("link at start") << "http://a.b rest" << QStringList{"http://a.b|http://a.b", " rest|"};
    QTest::newRow("link at end") << "see http://a.b" << QStringList{"see |", "http://a.b|http://a.b"};
    QTest::newRow("capital scheme") << "HTTP://A.B" << QStringList{"HTTP://A.B|"};
    QTest::newRow("punctuation joins link") << "(http://a.b/c)., ok"
                                            << QStringList{"(|", "http://a.b/c).,|http://a.b/c).,", " ok|"};
    QTest::newRow("email in web") << "http://h.com/?m=me@x.org"
                                  << QStringList{"http://h.com/?m=me@x.org|http://h.com/?m=me@x.org"};
    QTest::newRow("email without dot") << "me@host" << QStringList{"me@host|"};
    QTest::newRow("two emails") << "a@b.cc, c@d.org"
                                << QStringList{"a@b.cc|mailto:a@b.cc", ", |", "c@d.org|mailto:c@d.org"};
    // The message still holds its raw codes here. A control character is no white space, so it
    // joins the web address and its target, unlike in ircTopicToHtml, where the code has become a
    // tag first.
    QTest::newRow("code joins web link") << B + "http://a.b" + B + " x"
                                         << QStringList{B + "|", "http://a.b" + B + "|http://a.b" + B, " x|"};
    // An email address does end at the code, which then forms a plain fragment of its own.
    QTest::newRow("code ends email") << "x@y.com" + B << QStringList{"x@y.com|mailto:x@y.com", B + "|"};
}

void TestRichText::insertMessageWithLinks()
{
    QFETCH(QString, message);
    QFETCH(QStringList, expected);

    QTextDocument doc;
    QTextCursor cursor(&doc);
    ::insertMessageWithLinks(cursor, message, QTextCharFormat());
    QCOMPARE(fragments(doc), expected);
    // Starting from an empty document, the cursor must end right behind the message; as positions
    // count UTF-16 units like QString does, this also shows that nothing was added or lost.
    QCOMPARE(cursor.position(), int(message.size()));
}

// Inserts behind existing text with a red, bold base format and walks the fragments in order: ">
// ", "go ", the link, " now". The link takes its own colour and underline but keeps the bold
// weight, and the text after it returns to the base format.
void TestRichText::insertMessageWithLinksFormats()
{
    QTextCharFormat base;
    base.setForeground(QColor(Qt::red));
    base.setFontWeight(QFont::Bold);

    QTextDocument doc;
    QTextCursor cursor(&doc);
    // Written in the default format, so it doesn't merge with the red text that follows and the
    // iterator has to step over it.
    cursor.insertText(QStringLiteral("> "));
    ::insertMessageWithLinks(cursor, QStringLiteral("go https://x.y now"), base);

    QTextBlock::iterator it = doc.begin().begin();
    ++it; // the text written before
    const QTextCharFormat plain = it.fragment().charFormat();
    QCOMPARE(it.fragment().text(), QStringLiteral("go "));
    QCOMPARE(plain.foreground().color(), QColor(Qt::red));
    QVERIFY(!plain.isAnchor());

    ++it;
    const QTextCharFormat link = it.fragment().charFormat();
    QCOMPARE(it.fragment().text(), QStringLiteral("https://x.y"));
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), QStringLiteral("https://x.y"));
    QCOMPARE(link.foreground().color(), QColor(0x00, 0x7A, 0xFF));
    QCOMPARE(link.underlineStyle(), QTextCharFormat::SingleUnderline);
    QCOMPARE(link.fontWeight(), int(QFont::Bold));

    ++it;
    QCOMPARE(it.fragment().text(), QStringLiteral(" now"));
    QCOMPARE(it.fragment().charFormat().foreground().color(), QColor(Qt::red));
    // characterCount includes the block's final separator, so the last cursor position is one
    // less.
    QCOMPARE(cursor.position(), doc.characterCount() - 1);
}

void TestRichText::ircToPlainText_data()
{
    QTest::addColumn<QString>("irc");
    QTest::addColumn<QString>("plain");

    const auto code = [](int c) { return QString(QChar(c)); };
    // Starts a colour given as six hex digits, with an optional second six after a comma.
    const QString H = code(0x04);
    QTest::newRow("plain") << "just text" << "just text";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("bold, italic, underline") << B + "b" + B + I + "i" + I + U + "u" + U << "biu";
    QTest::newRow("reset, reverse, strike, monospace")
        << code(0x16) + "r" + code(0x0F) + code(0x1E) + "s" + code(0x11) + "m" << "rsm";
    QTest::newRow("colour") << C + "4red" + C << "red";
    QTest::newRow("colour and background") << C + "04,01red on black" << "red on black";
    // Two digits are taken, so 0412 is colour 04 followed by the text "12". In the next row the
    // background takes 12 of 123 and leaves the 3.
    QTest::newRow("two digits at most") << C + "0412 apples" << "12 apples";
    QTest::newRow("background two digits at most") << C + "4,123" << "3";
    // The comma belongs to the code only when a digit follows; otherwise it is the user's text.
    QTest::newRow("comma without digit stays") << C + "4,x" << ",x";
    QTest::newRow("colour without number") << "a" + C + ",5b" << "a,5b";
    QTest::newRow("hex colour") << H + "FF8800orange" << "orange";
    QTest::newRow("hex colour and background") << H + "ff8800,000000x" << "x";
    // Four digits make no colour, so the code character alone is dropped and the digits stay. In
    // the next row the foreground is complete, and the comma and short background stay.
    QTest::newRow("hex colour too short") << H + "FF88 x" << "FF88 x";
    QTest::newRow("hex background too short") << H + "FF8800,00 x" << ",00 x";
    // The enclosing 0x01 characters go, but the word ACTION is left in place.
    QTest::newRow("ctcp action") << code(0x01) + "ACTION waves" + code(0x01) << "ACTION waves";
    QTest::newRow("code at the end") << "end" + C << "end";
    QTest::newRow("other control characters stay") << "a\tb" + code(0x07) << "a\tb" + code(0x07);
}

void TestRichText::ircToPlainText()
{
    QFETCH(QString, irc);
    QFETCH(QString, plain);
    QCOMPARE(::ircToPlainText(irc), plain);
}

void TestRichText::emojiRuns_data()
{
    QTest::addColumn<QString>("text");
    // Starts and lengths count UTF-16 units, so an emoji outside the basic plane has length 2.
    QTest::addColumn<QString>("runs"); // "start+length" of each run

    QTest::newRow("none") << "plain text, 42 # * \u00A9 \u2014" << "";
    QTest::newRow("smiley") << QString::fromUcs4(U"hi \U0001F600!") << "3+2";
    // Neighbouring emoji form one run, 2 + 2 units long.
    QTest::newRow("two in a row") << QString::fromUcs4(U"\U0001F600\U0001F60D x") << "0+4";
    // U+2764 is text by default and becomes an emoji through U+FE0F; the first heart, at 0, has
    // none and is passed over. The cup in the next row is the reverse: an emoji unless U+FE0E
    // follows.
    QTest::newRow("heart needs its selector") << QString::fromUcs4(U"\u2764 \u2764\uFE0F") << "2+2";
    QTest::newRow("text selector keeps text") << QString::fromUcs4(U"\u2615\uFE0E \u2615") << "3+1";
    // A digit or # counts only with the keycap mark U+20E3; the selector between them is optional.
    // The lone 1 at the start gives no run.
    QTest::newRow("keycap") << QString::fromUcs4(U"1 7\uFE0F\u20E3 #\u20E3") << "2+3 6+2";
    QTest::newRow("skin tone") << QString::fromUcs4(U"\U0001F44B\U0001F3FD.") << "0+4";
    // Three people of 2 units each and two joiners of 1 make 8.
    QTest::newRow("joined family") << QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467") << "0+8";
    QTest::newRow("joined text-style sign") << QString::fromUcs4(U"\U0001F469\u200D\u2695\uFE0F ok") << "0+5";
    // The joiner is left out of the run when no emoji follows it.
    QTest::newRow("joiner before a letter") << QString::fromUcs4(U"\U0001F600\u200Da") << "0+2";
    QTest::newRow("flag") << QString::fromUcs4(U"\U0001F1EB\U0001F1F7") << "0+4";
    QTest::newRow("tag sequence") << QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")
                                  << "0+14";
    // Halves of a pair that never meet: the high one forms a run with the selector behind it, the
    // low one is left out.
    QTest::newRow("lone surrogates") << QString(QChar(0xD83D)) + QChar(0xFE0F) + QChar(0xDE00) << "0+2";
}

void TestRichText::emojiRuns()
{
    QFETCH(QString, text);
    QFETCH(QString, runs);
    QStringList found;
    for (const Emoji::Run& run : Emoji::runs(text))
        found << QStringLiteral("%1+%2").arg(run.start).arg(run.length);
    QCOMPARE(found.join(QLatin1Char(' ')), runs);
}

// Emoji in the text get the colour font; an emoji inside a tag's address
// stays as it is.
void TestRichText::emojiFontInHtml()
{
    // Without such a font there is no family name to expect in the output, so the test is skipped
    // and not failed.
    if (Emoji::fontFamily().isEmpty())
        QSKIP("no colour emoji font installed");
    const QString smiley = QString::fromUcs4(U"\U0001F600");
    const QString html = ircTopicToHtml(QStringLiteral("\x02") + smiley + QStringLiteral("\x02 https://x.org/") + smiley);
    const QString open = QStringLiteral("<span style=\"font-family:'%1';\">").arg(Emoji::fontFamily());
    // The smiley occurs twice in the link: the copy in the href must stay bare, as a span there
    // would break the tag, while the shown copy is wrapped.
    QCOMPARE(Emoji::fontInHtml(html), QStringLiteral("<b>") + open + smiley + QStringLiteral("</span></b> <a href=\"https://x.org/")
                                          + smiley + QStringLiteral("\">https://x.org/") + open + smiley
                                          + QStringLiteral("</span></a>"));
    // The dash lies outside ASCII but is no emoji, so the HTML must come back unchanged.
    const QString plain = ircTopicToHtml(QStringLiteral("no emoji \u2014 here"));
    QCOMPARE(Emoji::fontInHtml(plain), plain);
}

// The class is declared in a .cpp file, so its moc output has to be included below, once the class
// is known.
QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
