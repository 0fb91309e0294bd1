// The blinking tab bar on its own: indices outside the bar, the blink phase,
// the colours per theme, and highlights that move with their tabs.

#include "HighlightTabBar.h"

#include <QImage>
#include <QtTest>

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

private:
    HighlightTabBar* bar = nullptr;
};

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
    for (int i = -1; i <= 4; ++i)
        QVERIFY(!bar->isHighlighted(i));
    QVERIFY(bar->findChildren<QTimer*>().isEmpty());
}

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
    QTest::qWait(600);
    QCOMPARE(bar->blinkState(1), phase);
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
            highlightPixel = c.red() > 200 && c.green() > 140 && c.green() < 220 && c.blue() < 90;
        }
    QVERIFY(highlightPixel);
}

QTEST_MAIN(TestHighlightTabBar)
#include "tst_mainwindow_tabbar.moc"
