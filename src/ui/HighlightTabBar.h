#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QTabBar>

class QTimer;

// A tab bar whose highlighted tabs blink bold between a highlight colour and
// black until the highlight is cleared.
class HighlightTabBar : public QTabBar
{
    Q_OBJECT

public:
    struct HighlightInfo
    {
        bool highlighted = false;
        bool blinkState = false;
        QTimer* timer = nullptr;
    };

    explicit HighlightTabBar(QWidget* parent = nullptr);

    void highlightTab(int index);
    void unhighlightTab(int index);
    void setTheme(const QString& theme);

    bool isHighlighted(int index) const;
    bool blinkState(int index) const;
    QColor highlightColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void startBlinking(int index);
    void stopBlinking(int index);
    void onBlinkTimeout(QTimer* timer);

    QMap<int, HighlightInfo> m_highlights;
    QString m_theme = QStringLiteral("light");
};
