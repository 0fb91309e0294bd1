/*
 * Lets the window install its own tab bar, which QTabWidget requires before any tab is added.
 */
#include "MyTabWidget.h"

MyTabWidget::MyTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
}

void MyTabWidget::setPublicTabBar(QTabBar* bar)
{
    setTabBar(bar);
}
