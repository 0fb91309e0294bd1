// The blinking tab bar on its own: indices outside the bar, the blink phase,
// the colours per theme, highlights that move with their tabs, and the close
// buttons it places where QTabBar puts a left-side tab button.

#include "HighlightTabBar.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// A tab rule with room around the title and a minimum width, as the
// window's themes have.
const QString TabSheet = QStringLiteral(
    "QTabBar::tab { padding: 6px 8px 6px 4px; margin-right: 2px; border: 1px solid #D1D1D6;"
    " min-width: 80px; font-size: 12px; }"
    "QTabBar::tab:selected { font-weight: 600; }");

// The button has no parent yet; the bar it is handed to takes it over. The fixed size keeps the
// style from changing it, so two bars can be given equal buttons.
QPushButton* closeButtonOfSize(const QSize& size)
{
    auto* button = new QPushButton(QStringLiteral("x"));
    button->setFixedSize(size);
    return button;
}

// Where a tab's button sits within its tab.
QPoint offsetInTab(const QTabBar& bar, int index, const QWidget* button)
{
    // Both positions must be in the bar's coordinates, so the button has to be a direct child of
    // the bar. A button at (126, 8) in a tab starting at (120, 0) gives (6, 8).
    return button->geometry().topLeft() - bar.tabRect(index).topLeft();
}

} // namespace

// init() and cleanup() run around each test and each data row, so highlights and timers never
// carry over. The blinking tests use the shared bar, which is never shown; the tests of geometry
// build a shown window with TabSheet, because tab sizes and button places need a real layout.
class TestHighlightTabBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outsideIndicesChangeNothing_data();
    void outsideIndicesChangeNothing();
    void blinksEvery500ms();
    void secondHighlightKeepsPhase();
    void unhighlightStopsTimer();
    void colourPerTheme_data();
    void colourPerTheme();
    void highlightMovesWithTab_data();
    void highlightMovesWithTab();
    void paintsHighlightedTab();
    void closeButtonWhereQtPutsIt_data();
    void closeButtonWhereQtPutsIt();
    void closeButtonsFollowScrolling();
    void closeButtonGoesWithItsTab();
    void tabsAddedInOneTurn_data();
    void tabsAddedInOneTurn();

private:
    // Owned by the test object without a parent: made in init(), deleted in cleanup().
    HighlightTabBar* bar = nullptr;
};

// Four tabs make 0 to 3 the valid indices, which is why the tests use -1 and 4 as the ones
// outside.
void TestHighlightTabBar::init()
{
    bar = new HighlightTabBar;
    for (const char* name : {"Server", "#a", "#b", "#c"})
        bar->addTab(QString::fromLatin1(name));
    bar->resize(400, 30);
}

void TestHighlightTabBar::cleanup()
{
    delete bar;
    bar = nullptr;
}

void TestHighlightTabBar::outsideIndicesChangeNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    QTest::newRow("count") << 4;
}

void TestHighlightTabBar::outsideIndicesChangeNothing()
{
    QFETCH(int, index);
    bar->highlightTab(index);
    bar->unhighlightTab(index);
    // Covers every tab and one index beyond either end, in case a bad index was mapped to a real
    // tab.
    for (int i = -1; i <= 4; ++i)
        QVERIFY(!bar->isHighlighted(i));
    QVERIFY(bar->findChildren<QTimer*>().isEmpty());
}

// A highlight starts in the lit phase, so the first change is to unlit. The lower bound is 450 and
// not 500 because a coarse Qt timer may fire about 5% early, at some 475 ms; the 2000 ms limits
// only allow for a slow machine.
void TestHighlightTabBar::blinksEvery500ms()
{
    QElapsedTimer clock;
    clock.start();
    bar->highlightTab(2);
    QVERIFY(bar->isHighlighted(2));
    QVERIFY(bar->blinkState(2));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->blinkState(2), 2000);
    QVERIFY(clock.elapsed() >= 450);
    QTRY_VERIFY_WITH_TIMEOUT(bar->blinkState(2), 2000);
}

void TestHighlightTabBar::secondHighlightKeepsPhase()
{
    bar->highlightTab(1);
    // The unlit phase is awaited first, since a highlight that started over would show up as a
    // jump back to lit.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->blinkState(1), 2000);
    QTimer* timer = bar->findChild<QTimer*>();
    bar->highlightTab(1);
    QVERIFY(!bar->blinkState(1));
    QCOMPARE(bar->findChild<QTimer*>(), timer);
}

void TestHighlightTabBar::unhighlightStopsTimer()
{
    bar->highlightTab(1);
    bar->unhighlightTab(1);
    QVERIFY(!bar->isHighlighted(1));
    const bool phase = bar->blinkState(1);
    // Longer than one 500 ms step, so a timer still running would have flipped the phase once.
    QTest::qWait(600);
    QCOMPARE(bar->blinkState(1), phase);
    // Retried because the timer may be deleted only when the event loop gets to it.
    QTRY_VERIFY_WITH_TIMEOUT(bar->findChildren<QTimer*>().isEmpty(), 1000);
}

void TestHighlightTabBar::colourPerTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("light") << "light" << QColor("#FFB800");
    QTest::newRow("dark") << "dark" << QColor("#FFD700");
    QTest::newRow("glass") << "glass" << QColor("#FFB800");
    QTest::newRow("empty") << "" << QColor("#FFB800");
}

void TestHighlightTabBar::colourPerTheme()
{
    QFETCH(QString, theme);
    QFETCH(QColor, colour);
    bar->setTheme(theme);
    QCOMPARE(bar->highlightColor(), colour);
}

// Removing a tab moves those to its right down by one: a highlight on 3 goes to 2 when tab 1 goes,
// one on 1 stays when tab 3 goes, and it ends with its own tab.
void TestHighlightTabBar::highlightMovesWithTab_data()
{
    QTest::addColumn<int>("blinking");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("blinkingAfter"); // -1: none
    QTest::newRow("left of it") << 3 << 1 << 2;
    QTest::newRow("right of it") << 1 << 3 << 1;
    QTest::newRow("itself") << 2 << 2 << -1;
}

void TestHighlightTabBar::highlightMovesWithTab()
{
    QFETCH(int, blinking);
    QFETCH(int, removed);
    QFETCH(int, blinkingAfter);
    bar->highlightTab(blinking);
    bar->removeTab(removed);
    for (int i = 0; i < bar->count(); ++i)
        QCOMPARE(bar->isHighlighted(i), i == blinkingAfter);
    // A timer that still used the old index would leave the tab lit at its new one, and this wait
    // would run out.
    if (blinkingAfter >= 0) // its timer still drives it under the new index
        QTRY_VERIFY_WITH_TIMEOUT(!bar->blinkState(blinkingAfter), 2000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(bar->findChildren<QTimer*>().isEmpty(), 1000);
}

void TestHighlightTabBar::paintsHighlightedTab()
{
    bar->highlightTab(1);
    QImage image(bar->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    bar->render(&image);
    const QRect rect = bar->tabRect(1);
    bool highlightPixel = false;
    for (int y = rect.top(); y <= rect.bottom() && !highlightPixel; ++y)
        for (int x = rect.left(); x <= rect.right() && !highlightPixel; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bounds accept #FFB800, which is (255, 184, 0), and shades near it. White fails
            // on blue; the colour laid over white passes once it covers about 65%, where blue
            // falls below 90.
            highlightPixel = c.red() > 200 && c.green() > 140 && c.green() < 220 && c.blue() < 90;
        }
    QVERIFY(highlightPixel);
}

// "&&" in a title is drawn as a single '&', so the last row checks that the width is that of the
// text as shown.
void TestHighlightTabBar::closeButtonWhereQtPutsIt_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("current");
    QTest::newRow("short titles") << QStringList{"Server", "#a", "bob"} << 1;
    QTest::newRow("long title current") << QStringList{"Server", "#averyverylongchannelname", "#b"} << 1;
    QTest::newRow("first current") << QStringList{"Server", "#velkoro", "#a&&b"} << 0;
}

// A tab with a close button is as large as QTabBar makes a tab with a
// left-side button of that size, and the button sits where QTabBar puts it.
void TestHighlightTabBar::closeButtonWhereQtPutsIt()
{
    QFETCH(QStringList, titles);
    QFETCH(int, current);
    QWidget window;
    window.setStyleSheet(TabSheet);
    // Lives on the stack although it has a parent. Being declared after the window it is destroyed
    // first and leaves the window's children, so it is not deleted twice.
    QTabBar reference(&window);
    auto* ours = new HighlightTabBar(&window);
    for (QTabBar* tabs : {&reference, static_cast<QTabBar*>(ours)}) {
        for (const QString& title : titles)
            tabs->addTab(title);
        tabs->setCurrentIndex(current);
    }
    for (int i = 0; i < titles.size(); ++i) {
        // A widget can have only one parent, so each bar gets a button of its own.
        reference.setTabButton(i, QTabBar::LeftSide, closeButtonOfSize(QSize(20, 20)));
        ours->setCloseButton(i, closeButtonOfSize(QSize(20, 20)));
    }
    reference.move(0, 0);
    ours->move(0, 60);
    window.resize(900, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // One turn of the event loop lets layout work that was posted finish before positions are
    // read.
    QTest::qWait(0);

    // Tabs in the background keep room for a bold title; the current one is bold already.
    QCOMPARE(ours->tabRect(current).size(), reference.tabRect(current).size());
    for (int i = 0; i < titles.size(); ++i) {
        QVERIFY(ours->tabRect(i).width() >= reference.tabRect(i).width());
        QCOMPARE(ours->tabRect(i).height(), reference.tabRect(i).height());
        QCOMPARE(offsetInTab(*ours, i, ours->closeButton(i)),
                 offsetInTab(reference, i, reference.tabButton(i, QTabBar::LeftSide)));
    }
}

// When the bar scrolls its tabs, by a new current tab or by its arrows, the
// buttons go along with their tabs.
void TestHighlightTabBar::closeButtonsFollowScrolling()
{
    QWidget window;
    window.setStyleSheet(TabSheet);
    auto* tabs = new HighlightTabBar(&window);
    // At no less than 80 px each, 40 tabs need at least 3200 px and the bar has 500, so it has to
    // scroll.
    for (int i = 0; i < 40; ++i)
        tabs->addTab(QStringLiteral("#channel%1").arg(i));
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setCloseButton(i, closeButtonOfSize(QSize(20, 20)));
    tabs->resize(500, 40);
    window.resize(500, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(0);
    // Measured before any scrolling; every later position is held against it.
    const QPoint offset = offsetInTab(*tabs, 1, tabs->closeButton(1));

    auto allInPlace = [&] {
        for (int i = 1; i < tabs->count(); ++i) {
            if (offsetInTab(*tabs, i, tabs->closeButton(i)) != offset)
                return false;
        }
        return true;
    };
    tabs->setCurrentIndex(35);
    QTest::qWait(0);
    // These two make sure that the bar did scroll; otherwise the check of the buttons would prove
    // nothing.
    QVERIFY(tabs->tabRect(35).intersects(tabs->rect()));
    QVERIFY(!tabs->tabRect(1).intersects(tabs->rect()));
    QVERIFY(allInPlace());

    // The name QTabBar gives its own left arrow.
    auto* left = tabs->findChild<QToolButton*>(QStringLiteral("ScrollLeftButton"));
    QVERIFY(left && left->isEnabled());
    const QRect before = tabs->tabRect(35);
    left->click();
    QTest::qWait(0);
    QVERIFY(tabs->tabRect(35) != before);
    QVERIFY(allInPlace());

    // The tabs after index 2 all get a new index and place, and their buttons have to follow.
    tabs->removeTab(2);
    QTest::qWait(0);
    QVERIFY(allInPlace());
}

void TestHighlightTabBar::closeButtonGoesWithItsTab()
{
    // QPointer turns null when its widget is deleted, which shows which buttons are gone without
    // touching them.
    QList<QPointer<QWidget>> buttons;
    for (int i = 0; i < bar->count(); ++i) {
        buttons << closeButtonOfSize(QSize(20, 20));
        bar->setCloseButton(i, buttons.last());
    }
    bar->removeTab(1);
    QCOMPARE(bar->tabOfCloseButton(buttons.at(2)), 1);
    QCOMPARE(bar->closeButton(2), buttons.at(3).data());
    // The bar forgets the button at once, while its deletion may wait for the event loop, hence
    // the retry below.
    QCOMPARE(bar->tabOfCloseButton(buttons.at(1)), -1);
    QTRY_VERIFY(buttons.at(1).isNull());
    for (int i : {0, 2, 3})
        QVERIFY(!buttons.at(i).isNull());
}

// The rows give 5, 43 and 50 tabs in a bar of 600 px. Tab 29 is the last of the first 30, so in
// the third row the bar already stands at its end when more tabs arrive.
void TestHighlightTabBar::tabsAddedInOneTurn_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("current");
    QTest::newRow("few, all fit") << 2 << 3 << 1;
    QTest::newRow("many, scrolled to the first") << 3 << 40 << 1;
    QTest::newRow("many, scrolled to the end") << 30 << 20 << 29;
}

// Tabs a server opens in one read come in one turn of the event loop: once
// it is over, the bar looks as if they had come one by one, every tab with
// its button in place.
void TestHighlightTabBar::tabsAddedInOneTurn()
{
    QFETCH(int, before);
    QFETCH(int, added);
    QFETCH(int, current);
    QWidget window;
    window.setStyleSheet(TabSheet);
    auto* oneByOne = new HighlightTabBar(&window);
    auto* inOneTurn = new HighlightTabBar(&window);
    auto addTab = [](HighlightTabBar* tabs) {
        // The title uses the count before the tab is added, so it equals the tab's index and both
        // bars get the same titles.
        const int index = tabs->addTab(QStringLiteral("#channel%1").arg(tabs->count()));
        tabs->setCloseButton(index, closeButtonOfSize(QSize(20, 20)));
    };
    for (HighlightTabBar* tabs : {oneByOne, inOneTurn}) {
        for (int i = 0; i < before; ++i)
            addTab(tabs);
        tabs->setCurrentIndex(current);
        tabs->resize(600, 40);
    }
    inOneTurn->move(0, 50);
    window.resize(600, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(0);

    for (int i = 0; i < added; ++i) {
        addTab(oneByOne);
        // Lets this bar settle after every tab; the other one gets all its tabs before the event
        // loop runs again.
        QTest::qWait(0);
    }
    for (int i = 0; i < added; ++i)
        addTab(inOneTurn);
    QTest::qWait(0);

    QVERIFY(inOneTurn->isVisible());
    // An expanding bar may stretch its tabs to fill its width, so the rectangles compared below
    // depend on this setting.
    QVERIFY(inOneTurn->expanding());
    QCOMPARE(inOneTurn->sizeHint(), oneByOne->sizeHint());
    for (int i = 0; i < inOneTurn->count(); ++i) {
        QCOMPARE(inOneTurn->tabRect(i), oneByOne->tabRect(i));
        QWidget* button = inOneTurn->closeButton(i);
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QCOMPARE(offsetInTab(*inOneTurn, i, button), offsetInTab(*oneByOne, i, oneByOne->closeButton(i)));
    }
}

QTEST_MAIN(TestHighlightTabBar)
#include "tst_mainwindow_tabbar.moc"
