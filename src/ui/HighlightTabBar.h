#pragma once

#include <QColor>
#include <QHash>
#include <QMap>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTabBar>

class QTimer;

// A tab bar whose highlighted tabs blink bold between a highlight colour and
// black until the highlight is cleared.
//
// Its tabs can carry a close button on their left, which the bar places
// itself, where QTabBar puts a left-side tab button. QTabBar places every
// tab's buttons again, through the style, whenever any tab is added or
// changed, so a bar of many tabs grew slower the more it held; this bar
// moves only the buttons whose tab moved. Once a close button is set, every
// tab keeps room for one, so giving a new tab its button changes no size.
//
// QTabBar also lays every tab out again for each tab added, unless the bar
// is hidden. Tabs added in one turn of the event loop (a server opening
// many in one read) are laid out together at its end: meanwhile the bar
// counts as hidden to QTabBar, keeps its size hint, and places no button.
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

    // The button goes with its tab, and is deleted with it.
    void setCloseButton(int index, QWidget* button);
    QWidget* closeButton(int index) const;
    // The tab never gets a button, and its title keeps no room for one.
    void setWithoutCloseButton(int index);
    // The tab the button sits on now, or -1.
    int tabOfCloseButton(const QWidget* button) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool isHighlighted(int index) const;
    bool blinkState(int index) const;
    QColor highlightColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void initStyleOption(QStyleOptionTab* option, int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;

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

    // A close button and where it was last put, for which state of its tab.
    // A tab's data holds the number of its slot.
    struct CloseButtonSlot
    {
        QPointer<QWidget> button;
        QRect placedFor;
        bool placedCurrent = false;
        bool placed = false;
        bool used = false;
    };

    void forgetSizes();
    bool verticalShape() const;
    QSize measureTab(int index) const;
    QSize measureWithLeftRoom(int index, const QString& text) const;
    // The tab's text as the tab shows it: cut short with an ellipsis past
    // about 25 average characters, so that one tab never outgrows the bar.
    QString shownText(int index) const;
    int closeButtonSlot(int index) const;
    bool isWithoutCloseButton(int index) const;
    void freeCloseButtonSlot(int slot);
    void placeCloseButton(int index);
    void placeCloseButtons();
    void schedulePlacing();
    void dropOrphanedCloseButtons();
    void startBlinking(int index);
    void stopBlinking(int index);
    void onBlinkTimeout(QTimer* timer);
    // A size hint as the bar stands: kept while deferred, else computed once a layout.
    template<typename Compute>
    QSize laidOutHint(QSize& kept, const QSize& deferred, Compute compute) const;
    void forgetSizeHints();
    void deferLayout();
    void endDeferredLayout();

    QMap<int, HighlightInfo> m_highlights;
    QString m_theme = QStringLiteral("light");
    // The bar measures every tab each time one is added or changed, and a
    // measurement shapes the title through the style sheet: without this,
    // opening a tab costs more the more tabs there are.
    mutable QHash<SizeKey, QSize> m_sizes;
    // The last size given for each position, checked against its key before
    // use: the bar asks for every tab's size twice on each layout, and a
    // comparison costs far less than hashing the title.
    struct LastSize
    {
        SizeKey key;
        QSize size;
    };
    mutable QList<LastSize> m_lastSizes;
    QSize m_closeButtonRoom; // empty until a close button is set
    QList<CloseButtonSlot> m_closeButtonSlots;
    QList<int> m_freeCloseButtonSlots;
    int m_closeButtonCount = 0;
    bool m_placing = false;
    bool m_placingScheduled = false;
    bool m_layoutDeferred = false;
    bool m_expandingDeferred = false; // expanding, off while the layout is deferred
    mutable QSize m_laidOutSizeHint; // invalid until asked after a layout
    mutable QSize m_laidOutMinimumSizeHint;
    QSize m_deferredSizeHint;
    QSize m_deferredMinimumSizeHint;
};
