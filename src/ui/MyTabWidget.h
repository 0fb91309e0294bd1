#pragma once

#include <QTabWidget>

class QTabBar;

// QTabWidget::setTabBar is protected; the window installs its own bar.
class MyTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit MyTabWidget(QWidget* parent = nullptr);

    void setPublicTabBar(QTabBar* bar);
};
