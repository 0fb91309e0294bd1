/*
 * Exercises the topic editor dialog by selecting text, calling its methods or sending keys, then
 * comparing the plain text and caret left in its editor. Formatting is stored as raw control
 * characters in that text, so expected strings are spelled out code by code. Colour choices come
 * from a callback planted with setColorPrompt(), except in one test that answers the real colour
 * dialog. Several tests also turn newTopic() into HTML with ircToHtml() or grab pixels, to check
 * what a reader would see. Each test builds its own dialog, so no editor state passes from one to
 * the next.
 */
#include "EditTopicDialog.h"
#include "EmojiPicker.h"
#include "Gestures.h"
#include "Looks.h"
#include "ModalAnswerer.h"
#include "RichText.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>

namespace {

// The control characters that IRC clients use for bold, colour, italic and underline. Bold, italic
// and underline codes toggle, so two bold codes in a row cancel out; the colour tests rely on that
// for their guard.
const QString B(QChar(0x02));
const QString C(QChar(0x03));
const QString I(QChar(0x1D));
const QString U(QChar(0x1F));

// Searches the dialog's children recursively and returns the first text edit, or null if there is
// none. Callers use the result unchecked.
QTextEdit* editorOf(EditTopicDialog& dialog)
{
    return dialog.findChild<QTextEdit*>();
}

// Selects by character offsets, with start as the anchor and end as the caret. A start greater
// than end gives a backwards selection, and equal values just place the caret.
void select(EditTopicDialog& dialog, int start, int end)
{
    QTextEdit* edit = editorOf(dialog);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // textCursor() hands out a copy, so moving it has no effect on the editor until it is set
    // back.
    edit->setTextCursor(cursor);
}

// Matches the action text exactly, including case, and gives null when nothing matches. Most
// callers trigger the result directly, so renaming a toolbar action means updating the names used
// here.
QAction* actionNamed(EditTopicDialog& dialog, const QString& text)
{
    for (QAction* action : dialog.findChild<QToolBar*>()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with its rows by name:
// formatting_data() fills the table once, then formatting() runs once per row. Renaming one of a
// pair without the other breaks that link.
class TestEditTopicDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();

    void formatting_data();
    void formatting();

    void colorChoice_data();
    void colorChoice();
    void backgroundContrast_data();
    void backgroundContrast();
    void cancelledColorChangesNothing();
    void colorDialogDrivenWithoutPerson();
    void digitsAfterColourStayText();
    void digitsTypedAfterColourAtCaretStayText_data();
    void digitsTypedAfterColourAtCaretStayText();

    void shortcuts_data();
    void shortcuts();
    void ctrlReturnAccepts();

    void newTopicTrims_data();
    void newTopicTrims();

    void emojiInsertsAtCaret();
    void whiteUnderEveryTheme_data();
    void whiteUnderEveryTheme();

    void emojiInColour_data();
    void emojiInColour();
    void colourGuardDrawsNothing_data();
    void colourGuardDrawsNothing();
};

void TestEditTopicDialog::construction()
{
    EditTopicDialog dialog(QStringLiteral("#chan"), B + "raw" + B, QStringLiteral("light"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Topic for #chan"));
    QCOMPARE(dialog.minimumSize(), QSize(560, 380));
    // The codes must reach the editor as ordinary characters, neither interpreted nor dropped,
    // since the user edits the raw topic.
    QCOMPARE(editorOf(dialog)->toPlainText(), B + "raw" + B);
    // With rich text refused, pasted content arrives as plain text and cannot bring in formatting
    // that an IRC topic has no code for.
    QVERIFY(!editorOf(dialog)->acceptRichText());

    QStringList texts;
    for (QAction* action : dialog.findChild<QToolBar*>()->actions()) {
        texts << action->text();
        // value(0) yields an invalid size for an icon without any sizes, so such an icon fails the
        // comparison instead of causing an out-of-range access.
        QCOMPARE(action->icon().availableSizes().value(0), QSize(24, 24));
    }
    // The whole list is compared, so order counts too. A separator would also break it, because it
    // appears in actions() as an action with empty text.
    QCOMPARE(texts, (QStringList{"Bold", "Italic", "Underline", "Text Color", "Background Color", "Emoji"}));
    QCOMPARE(actionNamed(dialog, "Bold")->shortcut(), QKeySequence(QKeySequence::Bold));

    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("connectButton")));
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton")));
}

// The caret column is the offset after insertion, just past the closing code. For "a text b" with
// 2 to 6 selected: 2 characters before, 1 code, 4 selected, 1 code, so 8.
void TestEditTopicDialog::formatting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    QTest::newRow("bold around selection") << "a text b" << 2 << 6 << B << "a " + B + "text" + B + " b" << 8;
    QTest::newRow("bold at caret") << "ab" << 1 << 1 << B << "a" + B + "b" << 2;
    // The anchor is at 3 and the caret at 0, yet the codes must still wrap the text in reading
    // order and leave the caret at the end, 5.
    QTest::newRow("italic backwards selection") << "xyz" << 3 << 0 << I << I + "xyz" + I << 5;
    // A line break inside the selection counts as one character and stays within a single pair of
    // codes: 1 + 3 + 1 gives 5.
    QTest::newRow("underline over line break") << "a\nb" << 0 << 3 << U << U + "a\nb" + U << 5;
    QTest::newRow("empty editor") << "" << 0 << 0 << U << U << 1;
}

void TestEditTopicDialog::formatting()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QFETCH(int, caret);

    EditTopicDialog dialog(QStringLiteral("#c"), text, QStringLiteral("light"));
    select(dialog, selStart, selEnd);
    dialog.insertIrcFormatting(code);
    QCOMPARE(editorOf(dialog)->toPlainText(), expected);
    QCOMPARE(editorOf(dialog)->textCursor().position(), caret);
    // A selection left behind would be replaced by the next key typed.
    QVERIFY(!editorOf(dialog)->textCursor().hasSelection());
}

// Rows give a picked colour and the code expected for the nearest palette entry. A background code
// also needs a foreground number in front, written as "1,8". The caret column counts every
// inserted character, the guard included.
void TestEditTopicDialog::colorChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<bool>("background");
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    // At the caret the code goes in with its guard, an empty bold pair, and
    // the caret after it: what is typed next may start with a digit.
    QTest::newRow("red at caret") << "" << 0 << 0 << false << QColor(0xFF, 0, 0) << C + "4" + B + B << 4;
    QTest::newRow("blue on selection") << "abc" << 0 << 3 << false << QColor(0, 0, 0xFF) << C + "12abc" + C << 7;
    QTest::newRow("near red") << "" << 0 << 0 << false << QColor(0xF0, 0x10, 0x08) << C + "4" + B + B << 4;
    QTest::newRow("white start") << "" << 0 << 0 << false << QColor(Qt::white) << C + "0" + B + B << 4;
    // Blue 64 is equally far from 0 in black and 128 in navy. The expected result is the lower
    // number, 1, so a change in the search order or in how equal distances are compared shows up
    // here.
    QTest::newRow("tie black navy") << "" << 0 << 0 << false << QColor(0, 0, 64) << C + "1" + B + B << 4;
    QTest::newRow("tie teal grey") << "" << 0 << 0 << false << QColor(64, 128, 128) << C + "10" + B + B << 5;
    QTest::newRow("yellow background") << "hi" << 0 << 2 << true << QColor(0xFF, 0xFF, 0) << C + "1,8hi" + C << 7;
    QTest::newRow("grey background") << "hi" << 0 << 2 << true << QColor(0x80, 0x80, 0x80) << C + "0,14hi" + C
                                     << 8;
    QTest::newRow("background at caret") << "x" << 1 << 1 << true << QColor(0xFF, 0xFF, 0) << "x" + C + "1,8" + B + B
                                         << 7;
    // Digits (or a comma and digits after a foreground) that follow a colour
    // number would be read into it; an empty bold pair keeps them text.
    QTest::newRow("caret before digit") << "7up" << 0 << 0 << false << QColor(0xFF, 0, 0) << C + "4" + B + B + "7up"
                                        << 4;
    QTest::newRow("selection starts with digit") << "42" << 0 << 2 << false << QColor(0xFF, 0, 0)
                                                 << C + "4" + B + B + "42" + C << 7;
    // The closing colour code stands without a number, so a following 5 would turn it into a new
    // colour. The guard goes after it, and the caret lands past the guard: 1 + 1 + 2 + 1 + 2 = 7.
    QTest::newRow("digit after selection") << "ab5" << 0 << 2 << false << QColor(0xFF, 0, 0)
                                           << C + "4ab" + C + B + B + "5" << 7;
    QTest::newRow("comma digit after fg") << ",5" << 0 << 2 << false << QColor(0xFF, 0, 0)
                                          << C + "4" + B + B + ",5" + C << 7;
    // No guard is expected here: the code already holds its one comma and a background number, so
    // the comma in ",5" cannot be read as part of it.
    QTest::newRow("comma digit after bg") << ",5" << 0 << 2 << true << QColor(0xFF, 0, 0) << C + "0,4,5" + C << 7;
}

void TestEditTopicDialog::colorChoice()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(bool, background);
    QFETCH(QColor, chosen);
    QFETCH(QString, expected);
    QFETCH(int, caret);

    EditTopicDialog dialog(QStringLiteral("#c"), text, QStringLiteral("light"));
    QString askedTitle;
    QColor askedInitial;
    // The callback stands in for the colour dialog and records what it was asked. Given the wrong
    // parent it returns an invalid colour, which counts as a cancel, so the text comparison below
    // then fails.
    dialog.setColorPrompt([&](const QColor& initial, QWidget* parent, const QString& title) {
        askedInitial = initial;
        askedTitle = title;
        return parent == &dialog ? chosen : QColor();
    });
    select(dialog, selStart, selEnd);
    dialog.chooseIrcColor(background);

    QCOMPARE(editorOf(dialog)->toPlainText(), expected);
    QCOMPARE(editorOf(dialog)->textCursor().position(), caret);
    QCOMPARE(askedInitial, QColor(Qt::white));
    QCOMPARE(askedTitle, background ? QStringLiteral("Choose Background Color") : QStringLiteral("Choose Text Color"));
}

// One row per palette entry, with the foreground expected in front of it: 1 is black for light
// backgrounds such as white (0) and yellow (8), and 0 is white for the rest.
void TestEditTopicDialog::backgroundContrast_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("foreground");
    const int contrast[16] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        QTest::addRow("index %d", i) << i << contrast[i];
}

void TestEditTopicDialog::backgroundContrast()
{
    QFETCH(int, index);
    QFETCH(int, foreground);
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("x"), QStringLiteral("light"));
    // Returning the table's own colour makes the match exact, so the background number written
    // must equal the index. A palette entry duplicated at a lower index would break this.
    dialog.setColorPrompt([&](const QColor&, QWidget*, const QString&) { return ircColorTable[index]; });
    select(dialog, 0, 1);
    dialog.chooseIrcColor(true);
    // The first arg() fills both places marked %1, so the colour code opens and closes the text.
    // Index 8 gives the code, "1,8x" and the code again.
    QCOMPARE(editorOf(dialog)->toPlainText(), QStringLiteral("%1%2,%3x%1").arg(C).arg(foreground).arg(index));
}

// An invalid QColor is how Qt's colour dialog reports a cancel. Neither the foreground nor the
// background path may then insert anything, not even an empty pair of codes around the selection.
void TestEditTopicDialog::cancelledColorChangesNothing()
{
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("keep"), QStringLiteral("light"));
    dialog.setColorPrompt([](const QColor&, QWidget*, const QString&) { return QColor(); });
    select(dialog, 0, 4);
    dialog.chooseIrcColor(false);
    dialog.chooseIrcColor(true);
    QCOMPARE(editorOf(dialog)->toPlainText(), QStringLiteral("keep"));
}

// No colour prompt is set here, so the action leads to the real QColorDialog and covers the
// default path that the other colour tests replace.
void TestEditTopicDialog::colorDialogDrivenWithoutPerson()
{
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("go"), QStringLiteral("light"));
    dialog.show();
    select(dialog, 0, 2);

    ModalAnswerer answer;
    // The answer has to be arranged before trigger(), because a modal dialog keeps control until
    // it is closed and later lines would not run.
    answer.chooseColor(QColor(0, 0x80, 0));
    actionNamed(dialog, QStringLiteral("Text Color"))->trigger();
    QVERIFY(answer.allAnswered());
    QCOMPARE(answer.windows(), QStringList{"QColorDialog \"Choose Text Color\""});
    // Green 0x80 without red or blue matches palette number 3. The text begins with a letter, so
    // no guard follows the number.
    QCOMPARE(editorOf(dialog)->toPlainText(), C + "3go" + C);
}

// A colour number reads every digit after it; text starting with digits must
// not be swallowed into the number when it is coloured.
void TestEditTopicDialog::digitsAfterColourStayText()
{
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("2024 is 5th"), QStringLiteral("light"));
    dialog.setColorPrompt([](const QColor&, QWidget*, const QString&) { return QColor(0xFF, 0, 0); });
    select(dialog, 0, 7); // "2024 is", followed by " 5th"
    dialog.chooseIrcColor(false);
    // The offset is looked up again because the first colouring added five characters: code, digit
    // and guard in front, closing code behind. The space has moved from 7 to 12.
    select(dialog, editorOf(dialog)->toPlainText().indexOf(QLatin1String("5th")) - 1,
           editorOf(dialog)->toPlainText().indexOf(QLatin1String("5th"))); // the space before "5th"
    dialog.chooseIrcColor(false);

    QTextDocument rendered;
    // Going through HTML and back to plain text shows what a reader gets: a digit swallowed into a
    // colour number would be missing from the result.
    rendered.setHtml(ircToHtml(dialog.newTopic()));
    QCOMPARE(rendered.toPlainText(), QStringLiteral("2024 is 5th"));
    // Starting with the span shows that the first colour took effect and that the empty bold pair
    // leaves no markup of its own before it.
    QVERIFY(ircToHtml(dialog.newTopic()).startsWith(QLatin1String("<span style=\"color:#ff0000;\">")));
}

// Red is chosen in every row. As a background it brings white as its foreground, and for plain
// text colour an invalid QColor stands for no background.
void TestEditTopicDialog::digitsTypedAfterColourAtCaretStayText_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("behind");
    const QColor red(0xFF, 0, 0);
    QTest::newRow("text colour, digit") << false << "5 apples" << red << QColor();
    QTest::newRow("text colour, comma and digit") << false << ",5 apples" << red << QColor();
    QTest::newRow("background, digit") << true << "5 apples" << QColor(Qt::white) << red;
}

// The colour is chosen first and the text typed after it, key by key. With
// VELKORO_SCREENSHOT_DIR set the topic as shown is saved there.
void TestEditTopicDialog::digitsTypedAfterColourAtCaretStayText()
{
    QFETCH(bool, background);
    QFETCH(QString, typed);
    QFETCH(QColor, foreground);
    QFETCH(QColor, behind);
    EditTopicDialog dialog(QStringLiteral("#c"), QString(), QStringLiteral("light"));
    dialog.setColorPrompt([](const QColor&, QWidget*, const QString&) { return QColor(0xFF, 0, 0); });
    dialog.show();
    QTextEdit* edit = editorOf(dialog);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("I have "));
    dialog.chooseIrcColor(background);
    QTest::keyClicks(edit, typed);

    const QString html = ircToHtml(dialog.newTopic());
    const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QLabel shown(html);
        shown.setStyleSheet(QStringLiteral("font-size: 18px; padding: 6px;"));
        // The row name becomes part of a file name, with each run of spaces and commas turned into
        // one dash: "text colour, digit" gives "text-colour-digit".
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression("[ ,]+"), "-");
        QVERIFY(shown.grab().save(QStringLiteral("%1/topic-%2.png").arg(dir, tag)));
    }
    QTextDocument rendered;
    rendered.setHtml(html);
    QCOMPARE(rendered.toPlainText(), QStringLiteral("I have ") + typed);
    // Every typed character shows in the chosen colour.
    for (int i = 1; i <= typed.size(); ++i) {
        QTextCursor at(&rendered);
        at.setPosition(7 + i);
        QCOMPARE(at.charFormat().foreground().color(), foreground);
        // An unset background still has a colour value in its brush, so the brush style decides
        // first, and no brush is turned into the invalid colour used in the rows.
        QCOMPARE(at.charFormat().background().style() == Qt::NoBrush ? QColor() : at.charFormat().background().color(),
                 behind);
    }
}

void TestEditTopicDialog::shortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("code");
    QTest::newRow("bold") << QKeySequence(QKeySequence::Bold) << B;
    QTest::newRow("italic") << QKeySequence(QKeySequence::Italic) << I;
    QTest::newRow("underline") << QKeySequence(QKeySequence::Underline) << U;
}

// Sends the platform's standard key sequences instead of calling the dialog's method, so the link
// from shortcut to inserted code is covered as well.
void TestEditTopicDialog::shortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, code);
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("word"), QStringLiteral("light"));
    dialog.show();
    // Qt delivers shortcuts within the active window, so sending keys before activation could
    // leave the text unchanged.
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 2000));
    editorOf(dialog)->setFocus();
    select(dialog, 0, 4);
    QTest::keySequence(editorOf(dialog), keys);
    QCOMPARE(editorOf(dialog)->toPlainText(), code + "word" + code);
}

void TestEditTopicDialog::ctrlReturnAccepts()
{
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("topic"), QStringLiteral("light"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // open() shows the dialog modally but returns at once, unlike exec(), so the test can go on to
    // send the key.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 2000));
    editorOf(dialog)->setFocus();
    QTest::keyClick(editorOf(dialog), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.newTopic(), QStringLiteral("topic"));
}

// Whitespace is removed at both ends but kept inside, including line breaks. Control codes are not
// whitespace, so a tab before a bold code goes while the code stays, and a blank topic becomes
// empty.
void TestEditTopicDialog::newTopicTrims_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("topic");
    QTest::newRow("ends") << "  hello\nworld \n" << "hello\nworld";
    QTest::newRow("codes kept") << "\t" + B + "x" + B + " " << B + "x" + B;
    QTest::newRow("blank") << " \n " << "";
}

void TestEditTopicDialog::newTopicTrims()
{
    QFETCH(QString, text);
    QFETCH(QString, topic);
    EditTopicDialog dialog(QStringLiteral("#c"), text, QStringLiteral("light"));
    QCOMPARE(dialog.newTopic(), topic);
}

void TestEditTopicDialog::emojiInsertsAtCaret()
{
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("a XX b"), QStringLiteral("light"));
    dialog.resize(600, 400);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 2000));
    // Selects the "XX", which the picked emoji must replace rather than push aside.
    select(dialog, 2, 4);

    actionNamed(dialog, QStringLiteral("Emoji"))->trigger();
    QPointer<EmojiPicker> picker = dialog.findChild<EmojiPicker*>();
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    // The dialog is 600 by 400, so (300, 200) is its centre. The picker's top left corner is
    // expected 160 to the left of it and 150 above.
    QCOMPARE(picker->pos(), dialog.mapToGlobal(QPoint(300, 200)) - QPoint(160, 150));

    // This heart is two UTF-16 units, the symbol and a variation selector. Both must be inserted,
    // which puts the caret at 2 + 2 = 4.
    const QString heart = QString::fromUcs4(U"\u2764\uFE0F");
    QPushButton* button = nullptr;
    for (QPushButton* b : picker->findChildren<QPushButton*>())
        if (b->text() == heart)
            button = b;
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(editorOf(dialog)->toPlainText(), "a " + heart + " b");
    QCOMPARE(editorOf(dialog)->textCursor().position(), int(2 + heart.size()));
    // The picker is deleted through the event loop after the click, so the check has to keep
    // processing events until the QPointer clears.
    QTRY_VERIFY_WITH_TIMEOUT(picker.isNull(), 2000);
    QVERIFY(dialog.isVisible());
}

void TestEditTopicDialog::whiteUnderEveryTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
    QTest::newRow("glass") << "glass";
}

void TestEditTopicDialog::whiteUnderEveryTheme()
{
    QFETCH(QString, theme);
    // Set before the dialog is built, so that a warning from Qt about a style sheet it cannot
    // parse fails the test at whatever point it is raised.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("stylesheet"), QRegularExpression::CaseInsensitiveOption));
    EditTopicDialog dialog(QStringLiteral("#c"), QStringLiteral("t"), theme);
    dialog.resize(560, 380);
    const QImage image = dialog.grab().toImage();
    // Between the editor and the buttons only the dialog's own background shows.
    const QWidget* save = dialog.findChild<QPushButton*>(QStringLiteral("connectButton"));
    // The button's position is mapped to dialog coordinates, and the point lies 2 pixels above its
    // top edge, near the left side.
    const QPoint probe(4, save->mapTo(&dialog, QPoint(0, 0)).y() - 2);
    // The grabbed image is measured in device pixels: at a ratio of 2 the point (4, y) is found at
    // (8, 2y).
    QCOMPARE(image.pixelColor(probe * image.devicePixelRatio()), QColor(Qt::white));
    // Among style rules of equal weight the last one wins, so the white background has to come
    // after whatever the theme sets.
    QVERIFY(dialog.styleSheet().endsWith(QLatin1String(" QDialog { background-color: #FFFFFF; }")));
}

void TestEditTopicDialog::emojiInColour_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("picked");
    QTest::newRow("in the topic") << QString::fromUcs4(U"hi \U0001F600") << "" << "";
    QTest::newRow("typed") << "hi " << QString::fromUcs4(U"\U0001F60D") << "";
    QTest::newRow("picked") << "hi " << "" << QString::fromUcs4(U"\U0001F607");
    QTest::newRow("after codes") << B + C + "4" + B + B << QString::fromUcs4(U"\u270C\uFE0F") << "";
}

// The editor's text is black on white: a clear colour comes only from
// colour emoji. The toolbar's Emoji icon is one too.
void TestEditTopicDialog::emojiInColour()
{
    QFETCH(QString, topic);
    QFETCH(QString, typed);
    QFETCH(QString, picked);
    EditTopicDialog dialog(QStringLiteral("#c"), topic, QStringLiteral("light"));
    dialog.resize(600, 400);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 2000));
    QTextEdit* edit = editorOf(dialog);
    edit->setFocus();
    // The final comparison expects topic, typed and picked text in that order, so the caret must
    // be at the end before anything is added.
    edit->moveCursor(QTextCursor::End);
    typeKeys(edit, typed);
    if (!picked.isEmpty()) {
        actionNamed(dialog, QStringLiteral("Emoji"))->trigger();
        QPointer<EmojiPicker> picker = dialog.findChild<EmojiPicker*>();
        QVERIFY(picker);
        QPushButton* button = nullptr;
        for (QPushButton* b : picker->findChildren<QPushButton*>())
            if (b->text() == picked)
                button = b;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(picker.isNull(), 2000);
    }
    QVERIFY(saveForLooking(&dialog, QStringLiteral("topic-editor-emoji-")
                                        + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));
    QCOMPARE(edit->toPlainText(), topic + typed + picked);
    // The viewport is grabbed rather than the whole editor, so a coloured frame or focus border
    // cannot count as an emoji.
    QVERIFY(colouredPixels(edit->viewport()->grab().toImage()) > 0);

    const QIcon icon = actionNamed(dialog, QStringLiteral("Emoji"))->icon();
    QVERIFY(colouredPixels(icon.pixmap(QSize(24, 24)).toImage()) > 0);
}

void TestEditTopicDialog::colourGuardDrawsNothing_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("typed");
    QTest::newRow("text colour") << false << "5 apples";
    QTest::newRow("background") << true << "5 apples";
    QTest::newRow("text colour, comma") << false << ",5 apples";
}

// A colour chosen at the caret puts its guard in after the code; the editor
// shows the same as it does for the text without the guard.
void TestEditTopicDialog::colourGuardDrawsNothing()
{
    QFETCH(bool, background);
    QFETCH(QString, typed);
    EditTopicDialog guarded(QStringLiteral("#c"), QStringLiteral("I have "), QStringLiteral("light"));
    guarded.setColorPrompt([](const QColor&, QWidget*, const QString&) { return QColor(0xFF, 0, 0); });
    guarded.resize(600, 400);
    guarded.show();
    QVERIFY(QTest::qWaitForWindowExposed(&guarded, 2000));
    QTextEdit* edit = editorOf(guarded);
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    guarded.chooseIrcColor(background);
    QTest::keyClicks(edit, typed);
    const QString text = edit->toPlainText();
    const QString guard = B + B;
    // Checked first, because without a guard in the text both pictures would show the same string
    // and the comparison would prove nothing.
    QVERIFY(text.contains(guard));
    QVERIFY(saveForLooking(&guarded, QStringLiteral("topic-editor-guard-")
                                         + QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression("[ ,]+"), "-")));
    edit->setCursorWidth(0); // no caret in the pictures
    const QImage withGuard = edit->viewport()->grab().toImage();
    // remove() changes the string it is called on, so it works on a copy. For the first row this
    // turns code, "4", guard, "5 apples" into code, "4", "5 apples", still raw text in the editor.
    edit->setPlainText(QString(text).remove(guard));
    QCOMPARE(withGuard, edit->viewport()->grab().toImage());
}

// Provides main() with a QApplication. The moc output is included below it because the Q_OBJECT
// class is declared in a source file, not in a header.
QTEST_MAIN(TestEditTopicDialog)
#include "tst_edittopicdialog.moc"
