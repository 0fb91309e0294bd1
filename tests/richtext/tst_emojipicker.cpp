/*
 * Checks the emoji picker popup from three sides: the layout of its grid, the signal it sends when
 * used or dismissed, and how it is drawn. Layout and drawing tests keep the picker on the stack
 * without a parent. Signal tests open it on the heap through openPicker(), where closing deletes
 * it, and follow its life through a QPointer. Widgets are found by object name or by their text,
 * so those strings are part of what the tests depend on.
 */
#include "EmojiPicker.h"
#include "Looks.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Gives null both when the named container is absent and when its layout is not a grid, so a
// caller's one check covers both cases.
QGridLayout* gridOf(EmojiPicker& picker)
{
    auto* container = picker.findChild<QWidget*>(QStringLiteral("emojiContainer"));
    return container ? qobject_cast<QGridLayout*>(container->layout()) : nullptr;
}

// Compares the full string, variation selector included: the victory sign without its U+FE0F would
// not be found.
QPushButton* buttonFor(EmojiPicker& picker, const QString& emoji)
{
    for (QPushButton* button : picker.findChildren<QPushButton*>())
        if (button->text() == emoji)
            return button;
    return nullptr;
}

// Opens a picker the way its callers do: deleting itself when closed.
QPointer<EmojiPicker> openPicker(QWidget* parent, const QString& theme = QStringLiteral("light"))
{
    // The parent also owns the picker, so it is freed with its owner even if a test stops early.
    // Delete-on-close suits a heap object like this one; on a stack object, closing would delete
    // memory that was never allocated with new.
    auto* picker = new EmojiPicker(parent, theme);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->show();
    return picker;
}

} // namespace

class TestEmojiPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gridPositions_data();
    void gridPositions();
    void gridShape();

    void clickEmitsOnceThenCloses_data();
    void clickEmitsOnceThenCloses();

    void dismissEmitsNothing_data();
    void dismissEmitsNothing();

    void themeLooks_data();
    void themeLooks();

    void everyEmojiInColour_data();
    void everyEmojiInColour();
};

// The grid has 8 columns, and each heading takes a row of its own across all of them. The sampled
// headings at 0, 3 and 15 fit a step of three rows: a heading and two rows of emoji.
void TestEmojiPicker::gridPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");

    QTest::newRow("first heading") << QStringLiteral("Смайлы") << 0 << 0 << 8;
    QTest::newRow("grinning") << QString::fromUcs4(U"\U0001F600") << 1 << 0 << 1;
    QTest::newRow("kissing") << QString::fromUcs4(U"\U0001F617") << 2 << 7 << 1;
    QTest::newRow("gestures heading") << QStringLiteral("Жесты") << 3 << 0 << 8;
    QTest::newRow("victory") << QString::fromUcs4(U"\u270C\uFE0F") << 4 << 3 << 1;
    QTest::newRow("food heading") << QStringLiteral("Еда") << 15 << 0 << 8;
    QTest::newRow("last") << QString::fromUcs4(U"\U0001F964") << 17 << 7 << 1;
}

void TestEmojiPicker::gridPositions()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);

    EmojiPicker picker(nullptr, QStringLiteral("light"));
    QGridLayout* grid = gridOf(picker);
    QVERIFY(grid);
    for (int i = 0; i < grid->count(); ++i) {
        QWidget* w = grid->itemAt(i)->widget();
        const auto* label = qobject_cast<QLabel*>(w);
        const auto* button = qobject_cast<QPushButton*>(w);
        // Headings are labels and emoji are buttons. Anything else in the grid counts as an empty
        // string, which matches no row of the table.
        if ((label ? label->text() : button ? button->text() : QString()) != text)
            continue;
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        QCOMPARE(r, row);
        QCOMPARE(c, column);
        QCOMPARE(cs, columnSpan);
        // The first match decides the result. Running through the whole grid without one ends in
        // the failure below.
        return;
    }
    QFAIL("not in the grid");
}

void TestEmojiPicker::gridShape()
{
    EmojiPicker picker(nullptr, QStringLiteral("light"));
    QVERIFY(picker.windowFlags().testFlag(Qt::Popup));
    QVERIFY(picker.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(picker.testAttribute(Qt::WA_TranslucentBackground));
    QGridLayout* grid = gridOf(picker);
    QVERIFY(grid);
    // Six headings take 6 rows and the 96 buttons fill the other 12 with 8 in each, so the total
    // is 18. Adding emoji or a section changes all three numbers.
    QCOMPARE(grid->rowCount(), 18);
    QCOMPARE(grid->spacing(), 4);

    const auto buttons = picker.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 96);
    QCOMPARE(picker.findChildren<QLabel*>().size(), 6);
    for (QPushButton* button : buttons) {
        QCOMPARE(button->size(), QSize(36, 36));
        QCOMPARE(button->toolTip(), button->text());
    }
    auto* container = picker.findChild<QWidget*>(QStringLiteral("emojiContainer"));
    // Eight buttons of 36 pixels with seven gaps of 4 need 316 pixels, so a full row fits the
    // minimum width, before any margins.
    QCOMPARE(container->minimumWidth(), 320);
    QCOMPARE(container->maximumWidth(), 340);
}

// The samples include emoji made of a symbol plus a selector and one stored as a surrogate pair.
// Each is two UTF-16 units, so a signal carrying just the first unit would fail.
void TestEmojiPicker::clickEmitsOnceThenCloses_data()
{
    QTest::addColumn<QString>("emoji");
    QTest::newRow("victory with selector") << QString::fromUcs4(U"\u270C\uFE0F");
    QTest::newRow("red heart") << QString::fromUcs4(U"\u2764\uFE0F");
    QTest::newRow("outside BMP") << QString::fromUcs4(U"\U0001F9C3");
}

void TestEmojiPicker::clickEmitsOnceThenCloses()
{
    QFETCH(QString, emoji);
    QWidget owner;
    owner.show();
    QPointer<EmojiPicker> picker = openPicker(&owner);
    // The spy must exist before the click, since it records just what is emitted after its
    // creation. Its record stays readable once the picker is gone.
    QSignalSpy spy(picker.data(), &EmojiPicker::emojiSelected);

    QPushButton* button = buttonFor(*picker, emoji);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), emoji);
    // Deletion waits for the event loop, so events are processed until the QPointer clears. The
    // button belongs to the picker and must not be used after this.
    QTRY_VERIFY_WITH_TIMEOUT(picker.isNull(), 2000);
}

void TestEmojiPicker::dismissEmitsNothing_data()
{
    QTest::addColumn<bool>("clickOutside");
    QTest::newRow("escape") << false;
    QTest::newRow("click outside") << true;
}

void TestEmojiPicker::dismissEmitsNothing()
{
    QFETCH(bool, clickOutside);
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner, 2000));
    QPointer<EmojiPicker> picker = openPicker(&owner);
    picker->move(owner.mapToGlobal(QPoint(10, 10)));
    // The click below is sent to the native window, so the popup has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(picker.data(), 2000));
    QSignalSpy spy(picker.data(), &EmojiPicker::emojiSelected);

    if (clickOutside)
        QTest::mouseClick(picker->windowHandle(), Qt::LeftButton, {}, QPoint(picker->width() + 200, 500));
    else
        QTest::keyClick(picker.data(), Qt::Key_Escape);

    // Waiting for the deletion before counting means that a signal sent while the picker closes
    // would be counted as well.
    QTRY_VERIFY_WITH_TIMEOUT(picker.isNull(), 2000);
    QCOMPARE(spy.count(), 0);
}

// Glass differs from light in the panel's opacity alone, 0.7 against 0.98. The name is matched
// with case, so "Dark" is not the dark theme and gets the light colours.
void TestEmojiPicker::themeLooks_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("hover");

    QTest::newRow("light") << "light" << "rgba(255,255,255,0.98)" << "rgba(0,0,0,0.5)" << "black" << "rgba(0,0,0,0.08)";
    QTest::newRow("dark") << "dark" << "rgba(40,40,40,0.95)" << "rgba(255,255,255,0.5)" << "white"
                          << "rgba(255,255,255,0.15)";
    QTest::newRow("glass") << "glass" << "rgba(255,255,255,0.7)" << "rgba(0,0,0,0.5)" << "black" << "rgba(0,0,0,0.08)";
    QTest::newRow("other name") << "Dark" << "rgba(255,255,255,0.98)" << "rgba(0,0,0,0.5)" << "black"
                                << "rgba(0,0,0,0.08)";
}

void TestEmojiPicker::themeLooks()
{
    QFETCH(QString, theme);
    QFETCH(QString, panel);
    QFETCH(QString, heading);
    QFETCH(QString, buttonText);
    QFETCH(QString, hover);

    QTest::failOnWarning(QRegularExpression(QStringLiteral("stylesheet"), QRegularExpression::CaseInsensitiveOption));
    EmojiPicker picker(nullptr, theme);
    auto* container = picker.findChild<QWidget*>(QStringLiteral("emojiContainer"));
    QVERIFY(container->styleSheet().contains("background-color: " + panel + ";"));
    // startsWith() ties the match to the text colour itself; a search anywhere in the sheet could
    // also hit the end of "background-color: ".
    QVERIFY(picker.findChild<QLabel*>()->styleSheet().startsWith("color: " + heading + ";"));
    const QString buttonSheet = picker.findChild<QPushButton*>()->styleSheet();
    // The closing brace in the pattern requires the text colour to be the last declaration of its
    // rule, and the hover rule is matched separately.
    QVERIFY(buttonSheet.contains("color: " + buttonText + "; }"));
    QVERIFY(buttonSheet.contains("QPushButton:hover { background: " + hover + "; }"));
    QVERIFY(!picker.grab().isNull()); // the sheets parse
}

void TestEmojiPicker::everyEmojiInColour_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("ink");
    QTest::newRow("light") << "light" << "black";
    QTest::newRow("dark") << "dark" << "white";
}

// A colour emoji is drawn in its own colours, whatever the text colour; a
// glyph from a monochrome font takes the text colour. Smileys are the ones
// such fonts have, before the colour emoji font gets its turn.
void TestEmojiPicker::everyEmojiInColour()
{
    QFETCH(QString, theme);
    QFETCH(QString, ink);
    EmojiPicker picker(nullptr, theme);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker, 2000));
    QVERIFY(saveForLooking(&picker, QStringLiteral("emoji-picker-") + theme));

    QStringList inTextColour;
    for (QPushButton* button : picker.findChildren<QPushButton*>()) {
        // The picture is taken before the style changes, so the text colour is the one intended
        // difference between the two grabs.
        const QImage asIs = button->grab().toImage();
        // Swaps the theme's text colour for red, for example "color: black" to "color: red". The
        // ink column must therefore match the colour in the button's sheet, or nothing is replaced
        // and the pictures stay equal.
        button->setStyleSheet(button->styleSheet().replace(QStringLiteral("color: ") + ink,
                                                           QStringLiteral("color: red")));
        if (button->grab().toImage() != asIs)
            inTextColour << button->text();
    }
    // Offending emoji are collected and compared as one string, so a failure lists all of them
    // instead of stopping at the first.
    QCOMPARE(inTextColour.join(QLatin1Char(' ')), QString());
}

QTEST_MAIN(TestEmojiPicker)
#include "tst_emojipicker.moc"
