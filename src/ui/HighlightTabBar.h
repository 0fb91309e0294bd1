#pragma once

#include <QColor>
#include <QHash>
#include <QMap>
#include <QSize>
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
    void changeEvent(QEvent* event) override;
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    // What a tab's size follows from under the window's style sheets: its
    // title, whether it is current (drawn bold) and its buttons. Hover and
    // position change only colours there.
    struct SizeKey
    {
        QString text;
        bool current = false;
        QSize leftButton;
        QSize rightButton;

        friend bool operator==(const SizeKey&, const SizeKey&) = default;
        friend size_t qHash(const SizeKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.current, key.leftButton.width(),
                              key.leftButton.height(), key.rightButton.width(), key.rightButton.height());
        }
    };

    QSize measureTab(int index) const;
    void startBlinking(int index);
    void stopBlinking(int index);
    void onBlinkTimeout(QTimer* timer);

    QMap<int, HighlightInfo> m_highlights;
    QString m_theme = QStringLiteral("light");
    // The bar measures every tab each time one is added or changed, and a
    // measurement shapes the title through the style sheet: without this,
    // opening a tab costs more the more tabs there are.
    mutable QHash<SizeKey, QSize> m_sizes;
};
