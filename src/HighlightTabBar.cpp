/*
 * Keeps a theme name and asks for a repaint whenever one is set, while painting and tab removal go
 * straight to QTabBar. The highlight and blink calls do nothing, and the queries answer false or
 * an invalid colour.
 */
#include "HighlightTabBar.h"

HighlightTabBar::HighlightTabBar(QWidget* parent)
    : QTabBar(parent)
{
}

void HighlightTabBar::highlightTab(int) {}
void HighlightTabBar::unhighlightTab(int) {}
void HighlightTabBar::setTheme(const QString& theme) { m_theme = theme; update(); }
bool HighlightTabBar::isHighlighted(int) const { return false; }
bool HighlightTabBar::blinkState(int) const { return false; }
QColor HighlightTabBar::highlightColor() const { return QColor(); }
void HighlightTabBar::paintEvent(QPaintEvent* event) { QTabBar::paintEvent(event); }
void HighlightTabBar::tabRemoved(int index) { QTabBar::tabRemoved(index); }
void HighlightTabBar::startBlinking(int) {}
void HighlightTabBar::stopBlinking(int) {}
void HighlightTabBar::onBlinkTimeout(QTimer*) {}
