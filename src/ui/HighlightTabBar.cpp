#include "HighlightTabBar.h"

#include <QCoreApplication>

#include <QEvent>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

#include <algorithm>

HighlightTabBar::HighlightTabBar(QWidget* parent)
    : QTabBar(parent)
{
    // A new current tab and the scroll arrows move tabs without a new layout.
    connect(this, &QTabBar::currentChanged, this, &HighlightTabBar::placeCloseButtons);
    for (QToolButton* arrow : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        connect(arrow, &QToolButton::clicked, this, &HighlightTabBar::placeCloseButtons);
}

// The slot of the button lives in the tab's data, which moves and goes with the tab.
void HighlightTabBar::setCloseButton(int index, QWidget* button)
{
    if (index < 0 || index >= count())
        return;
    if (const int old = closeButtonSlot(index); old >= 0)
        freeCloseButtonSlot(old);
    if (!button) {
        setTabData(index, QVariant());
        return;
    }
    int slot = int(m_closeButtonSlots.size());
    if (!m_freeCloseButtonSlots.isEmpty())
        slot = m_freeCloseButtonSlots.takeLast();
    else
        m_closeButtonSlots.append(CloseButtonSlot());
    m_closeButtonSlots[slot] = CloseButtonSlot();
    m_closeButtonSlots[slot].button = button;
    m_closeButtonSlots[slot].used = true;
    ++m_closeButtonCount;
    setTabData(index, slot);
    // As QTabBar does with its tab buttons: above the tab, below the arrows.
    if (button->parentWidget() != this)
        button->setParent(this);
    button->lower();
    if (button->size() != m_closeButtonRoom) {
        m_closeButtonRoom = button->size();
        forgetSizes();
        setTabText(index, tabText(index)); // lays every tab out anew
    }
    if (m_layoutDeferred)
        return; // shown and placed with the layout
    button->show();
    placeCloseButton(index);
}

// Tab data that is no slot number: the tab takes no button.
static const QString WithoutCloseButton = QStringLiteral("without close button");

void HighlightTabBar::setWithoutCloseButton(int index)
{
    if (index < 0 || index >= count() || isWithoutCloseButton(index))
        return;
    setCloseButton(index, nullptr);
    setTabData(index, WithoutCloseButton);
    forgetSizes();
    setTabText(index, tabText(index)); // lays the tabs out anew
}

bool HighlightTabBar::isWithoutCloseButton(int index) const
{
    return tabData(index) == QVariant(WithoutCloseButton);
}

// The number of the tab's slot, whether or not its button is still there; -1 for none.
int HighlightTabBar::closeButtonSlot(int index) const
{
    bool isSlot = false;
    const int slot = tabData(index).toInt(&isSlot);
    if (!isSlot || slot < 0 || slot >= m_closeButtonSlots.size() || !m_closeButtonSlots.at(slot).used)
        return -1;
    return slot;
}

void HighlightTabBar::freeCloseButtonSlot(int slot)
{
    CloseButtonSlot& gone = m_closeButtonSlots[slot];
    if (gone.button) {
        gone.button->hide();
        gone.button->deleteLater();
    }
    gone = {};
    m_freeCloseButtonSlots.append(slot);
    --m_closeButtonCount;
}

QWidget* HighlightTabBar::closeButton(int index) const
{
    const int slot = closeButtonSlot(index);
    return slot < 0 ? nullptr : m_closeButtonSlots.at(slot).button.data();
}

int HighlightTabBar::tabOfCloseButton(const QWidget* button) const
{
    if (!button)
        return -1;
    for (int i = 0; i < count(); ++i) {
        if (closeButton(i) == button)
            return i;
    }
    return -1;
}

// Where QTabBar would put the button: the style's left-button place in the
// tab as it is now. A tab that only moved takes its button along.
void HighlightTabBar::placeCloseButton(int index)
{
    if (m_layoutDeferred)
        return; // placed with the layout
    const int number = closeButtonSlot(index);
    if (number < 0)
        return;
    CloseButtonSlot* slot = &m_closeButtonSlots[number];
    const QRect tab = tabRect(index);
    const bool current = index == currentIndex();
    const bool stateKept = slot->placed && slot->placedCurrent == current && slot->placedFor.size() == tab.size();
    if (stateKept && slot->placedFor.topLeft() == tab.topLeft())
        return;
    if (!slot->button)
        return;
    if (stateKept) {
        slot->button->move(slot->button->pos() + tab.topLeft() - slot->placedFor.topLeft());
        slot->placedFor = tab;
        return;
    }
    QStyleOptionTab option;
    initStyleOption(&option, index);
    slot->button->move(style()->subElementRect(QStyle::SE_TabBarTabLeftButton, &option, this).topLeft());
    slot->placedFor = tab;
    slot->placedCurrent = current;
    slot->placed = true;
}

void HighlightTabBar::placeCloseButtons()
{
    // tabRect() may lay the bar out, which places the buttons itself.
    if (m_placing || m_closeButtonCount == 0 || m_layoutDeferred)
        return;
    m_placing = true;
    for (int i = 0; i < count(); ++i)
        placeCloseButton(i);
    m_placing = false;
}

// A layout is followed by scrolling the current tab into view, which moves
// the tabs again without telling; the buttons follow once the turn is over.
void HighlightTabBar::schedulePlacing()
{
    if (m_placingScheduled || m_closeButtonCount == 0 || m_layoutDeferred)
        return;
    m_placingScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_placingScheduled = false;
        placeCloseButtons();
    }, Qt::QueuedConnection);
}

// The button of a removed tab goes with it.
void HighlightTabBar::dropOrphanedCloseButtons()
{
    QList<bool> live(m_closeButtonSlots.size(), false);
    for (int i = 0; i < count(); ++i) {
        if (const int slot = closeButtonSlot(i); slot >= 0)
            live[slot] = true;
    }
    for (int slot = 0; slot < int(m_closeButtonSlots.size()); ++slot) {
        if (!live.at(slot) && m_closeButtonSlots.at(slot).used)
            freeCloseButtonSlot(slot);
    }
}

void HighlightTabBar::tabLayoutChange()
{
    forgetSizeHints();
    QTabBar::tabLayoutChange();
    placeCloseButtons();
    schedulePlacing();
}

void HighlightTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    placeCloseButtons();
}

void HighlightTabBar::showEvent(QShowEvent* event)
{
    QTabBar::showEvent(event);
    placeCloseButtons();
}

void HighlightTabBar::wheelEvent(QWheelEvent* event)
{
    QTabBar::wheelEvent(event);
    placeCloseButtons();
}

QColor HighlightTabBar::highlightColor() const
{
    return m_theme == QLatin1String("dark") ? QColor(QStringLiteral("#FFD700"))
                                            : QColor(QStringLiteral("#FFB800"));
}

bool HighlightTabBar::isHighlighted(int index) const
{
    return m_highlights.value(index).highlighted;
}

bool HighlightTabBar::blinkState(int index) const
{
    return m_highlights.value(index).blinkState;
}

void HighlightTabBar::highlightTab(int index)
{
    if (index < 0 || index >= count())
        return;
    HighlightInfo& info = m_highlights[index];
    if (info.highlighted)
        return;
    info.highlighted = true;
    info.blinkState = true;
    startBlinking(index);
    update();
}

void HighlightTabBar::unhighlightTab(int index)
{
    if (index < 0 || index >= count())
        return;
    auto it = m_highlights.find(index);
    if (it == m_highlights.end() || !it->highlighted)
        return;
    it->highlighted = false;
    stopBlinking(index);
    update();
}

void HighlightTabBar::setTheme(const QString& theme)
{
    m_theme = theme;
    update();
}

void HighlightTabBar::startBlinking(int index)
{
    stopBlinking(index);
    auto* timer = new QTimer(this);
    timer->setInterval(500);
    // The timer finds its tab when it fires: tabs to the left may close meanwhile.
    connect(timer, &QTimer::timeout, this, [this, timer] { onBlinkTimeout(timer); });
    m_highlights[index].timer = timer;
    timer->start();
}

void HighlightTabBar::stopBlinking(int index)
{
    auto it = m_highlights.find(index);
    if (it == m_highlights.end() || !it->timer)
        return;
    it->timer->stop();
    it->timer->deleteLater();
    it->timer = nullptr;
}

void HighlightTabBar::onBlinkTimeout(QTimer* timer)
{
    for (auto it = m_highlights.begin(); it != m_highlights.end(); ++it) {
        if (it->timer != timer)
            continue;
        if (it->highlighted) {
            it->blinkState = !it->blinkState;
            update(tabRect(it.key()));
        }
        return;
    }
}

// QTabBar adds up every tab for each call, and the tab widget and the
// window's layouts ask many times after each layout. A shown bar lays out
// at once whenever a tab changes, and every layout ends in
// tabLayoutChange(), which forgets the figures.
template<typename Compute>
QSize HighlightTabBar::laidOutHint(QSize& kept, const QSize& deferred, Compute compute) const
{
    if (m_layoutDeferred)
        return deferred;
    if (!isVisible())
        return compute();
    if (!kept.isValid())
        kept = compute();
    return kept;
}

QSize HighlightTabBar::sizeHint() const
{
    return laidOutHint(m_laidOutSizeHint, m_deferredSizeHint, [this] { return QTabBar::sizeHint(); });
}

QSize HighlightTabBar::minimumSizeHint() const
{
    return laidOutHint(m_laidOutMinimumSizeHint, m_deferredMinimumSizeHint,
                       [this] { return QTabBar::minimumSizeHint(); });
}

void HighlightTabBar::forgetSizeHints()
{
    m_laidOutSizeHint = QSize();
    m_laidOutMinimumSizeHint = QSize();
}

// After the first tab of a turn, laid out as usual, QTabBar takes the bar
// for hidden: it notes that the layout is stale instead of laying out, and
// updates are dropped until the bar counts as shown again.
void HighlightTabBar::deferLayout()
{
    if (m_layoutDeferred || !isVisible())
        return;
    m_deferredSizeHint = QTabBar::sizeHint();
    m_deferredMinimumSizeHint = QTabBar::minimumSizeHint();
    m_layoutDeferred = true;
    setAttribute(Qt::WA_WState_Visible, false);
    // QTabBar still lays every tab out for each one added, as it looks for
    // the tab under the mouse; the layout of a turn is thrown away at its
    // end. Shared out to expanding tabs, the room takes several passes over
    // every tab; tabs kept at their sizes take one.
    m_expandingDeferred = expanding();
    if (m_expandingDeferred)
        setExpanding(false);
    // Before the turn's painting, which a posted update request starts.
    QMetaObject::invokeMethod(this, &HighlightTabBar::endDeferredLayout, Qt::QueuedConnection);
}

void HighlightTabBar::endDeferredLayout()
{
    if (!m_layoutDeferred)
        return;
    m_layoutDeferred = false;
    // Laid out meanwhile with the tabs' old sizes: what a hidden bar does
    // when its layout is stale, on being shown, it does now.
    if (m_expandingDeferred) {
        m_expandingDeferred = false;
        setExpanding(true); // lays out
    } else if (count() > 0) {
        setTabText(0, tabText(0));
    }
    // Hidden with its window meanwhile, the bar is shown with it.
    if (isHidden() || !parentWidget() || !parentWidget()->isVisible())
        return;
    setAttribute(Qt::WA_WState_Visible, true);
    // As when a hidden bar is shown: it lays out and places its buttons.
    QShowEvent shown;
    QCoreApplication::sendEvent(this, &shown);
    for (const CloseButtonSlot& slot : std::as_const(m_closeButtonSlots)) {
        if (slot.used && slot.button && !slot.button->isVisible())
            slot.button->show();
    }
    // The tab widget gives the bar its room for the new size hint now,
    // before anything is painted.
    updateGeometry();
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(parentWidget(), &relayout);
    update();
}

void HighlightTabBar::tabInserted(int index)
{
    forgetSizeHints();
    QTabBar::tabInserted(index);
    deferLayout();
    // Tabs are added at the end, right of every highlight: nothing moves.
    if (m_highlights.isEmpty() || m_highlights.lastKey() < index)
        return;
    QMap<int, HighlightInfo> moved;
    for (auto it = m_highlights.cbegin(); it != m_highlights.cend(); ++it)
        moved.insert(it.key() >= index ? it.key() + 1 : it.key(), it.value());
    m_highlights = moved;
}

void HighlightTabBar::tabRemoved(int index)
{
    forgetSizeHints();
    dropOrphanedCloseButtons();
    // The removed tab's highlight ends with it; those to its right move along.
    stopBlinking(index);
    QMap<int, HighlightInfo> moved;
    for (auto it = m_highlights.cbegin(); it != m_highlights.cend(); ++it) {
        if (it.key() < index)
            moved.insert(it.key(), it.value());
        else if (it.key() > index)
            moved.insert(it.key() - 1, it.value());
    }
    m_highlights = moved;
    QTabBar::tabRemoved(index);
}

void HighlightTabBar::changeEvent(QEvent* event)
{
    forgetSizeHints();
    // The bar measures its tabs again on these; the sizes must be new by then.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        forgetSizes();
        for (CloseButtonSlot& slot : m_closeButtonSlots)
            slot.placed = false;
    }
    QTabBar::changeEvent(event);
    placeCloseButtons();
}

void HighlightTabBar::forgetSizes()
{
    m_sizes.clear();
    m_lastSizes.clear();
}

QSize HighlightTabBar::tabSizeHint(int index) const
{
    if (index < 0 || index >= count())
        return QTabBar::tabSizeHint(index);
    // QTabBar lays every tab out for each tab added; the layout of a turn's
    // additions is done once at its end, meanwhile a tab keeps its size.
    if (m_layoutDeferred && index < m_lastSizes.size()) {
        const QSize& kept = m_lastSizes.at(index).size;
        if (kept.isValid())
            return kept;
    }
    auto button = [this, index](ButtonPosition side) {
        const QWidget* widget = tabButton(index, side);
        return widget ? widget->size() : QSize();
    };
    SizeKey key{tabText(index), index == currentIndex(), button(LeftSide), button(RightSide)};
    if (m_lastSizes.size() != count())
        m_lastSizes.resize(count());
    LastSize& last = m_lastSizes[index];
    if (last.size.isValid() && last.key == key)
        return last.size;
    const auto known = m_sizes.constFind(key);
    if (known != m_sizes.cend()) {
        last = {std::move(key), *known};
        return last.size;
    }
    // Titles of closed tabs would pile up for the life of the window.
    if (m_sizes.size() > 4 * count() + 16)
        m_sizes.clear();
    const QSize size = measureTab(index);
    m_sizes.insert(key, size);
    last = {std::move(key), size};
    return size;
}

void HighlightTabBar::initStyleOption(QStyleOptionTab* option, int index) const
{
    QTabBar::initStyleOption(option, index);
    option->text = shownText(index);
    if (m_closeButtonRoom.isEmpty() || !option->leftButtonSize.isEmpty() || isWithoutCloseButton(index))
        return;
    // The style puts the title right of the button's room.
    option->leftButtonSize = m_closeButtonRoom;
    if (elideMode() != Qt::ElideNone) {
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
        option->text = fontMetrics().elidedText(option->text, elideMode(), textRect.width(), Qt::TextShowMnemonic);
    }
}

QString HighlightTabBar::shownText(int index) const
{
    // About 25 characters: the font's own average is narrower than most
    // letters of a name, an "n" is about as wide as them.
    constexpr int MaximumCharacters = 25;
    const QString text = tabText(index);
    const QFontMetrics metrics = fontMetrics();
    const int maximum = MaximumCharacters * metrics.horizontalAdvance(QLatin1Char('n'));
    // Most titles are short: one measure tells.
    if (metrics.horizontalAdvance(text) <= maximum)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, maximum, Qt::TextShowMnemonic);
}

// What QTabBar::tabSizeHint gives for a tab with a button of the room's
// size on its left.
QSize HighlightTabBar::measureWithLeftRoom(int index, const QString& text) const
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    option.text = text;
    const QSize icon = option.icon.isNull() ? QSize(0, 0) : option.iconSize;
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QFontMetrics metrics = fontMetrics();

    int widgetsLength = 0;
    int widgetsThickness = 0;
    int padding = option.icon.isNull() ? 0 : 4;
    for (const QSize& button : {option.leftButtonSize, option.rightButtonSize}) {
        if (button.isEmpty())
            continue;
        padding += 4;
        widgetsLength += verticalShape() ? button.height() : button.width();
        widgetsThickness = qMax(widgetsThickness, verticalShape() ? button.width() : button.height());
    }
    const int textWidth = metrics.size(Qt::TextShowMnemonic, option.text).width();
    const int length = textWidth + hframe + widgetsLength + padding
        + (verticalShape() ? icon.height() : icon.width());
    const int thickness = qMax(widgetsThickness, qMax(metrics.height(), verticalShape() ? icon.width() : icon.height()))
        + vframe;
    const QSize contents = verticalShape() ? QSize(thickness, length) : QSize(length, thickness);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
}

bool HighlightTabBar::verticalShape() const
{
    switch (shape()) {
    case RoundedWest:
    case RoundedEast:
    case TriangularWest:
    case TriangularEast:
        return true;
    default:
        return false;
    }
}

// Titles are not shortened unless the style says so; QTabBar would measure
// every tab twice over to find that out.
QSize HighlightTabBar::minimumTabSizeHint(int index) const
{
    return elideMode() == Qt::ElideNone ? HighlightTabBar::tabSizeHint(index) : QTabBar::minimumTabSizeHint(index);
}

// A tab that is not current may start to blink, which draws its title bold:
// it keeps room for that, so the bar does not shift and the title is not cut.
// (The current tab is bold already and sized so by its style.)
QSize HighlightTabBar::measureTab(int index) const
{
    const QString text = shownText(index);
    const bool leftRoomed = !m_closeButtonRoom.isEmpty() && !tabButton(index, LeftSide);
    // QTabBar measures the whole text; a shortened one is measured here.
    QSize size = leftRoomed || text != tabText(index) ? measureWithLeftRoom(index, text)
                                                      : QTabBar::tabSizeHint(index);
    if (index == currentIndex())
        return size;
    QFont bold = font();
    bold.setBold(true);
    const QString title = QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
    const int extra = QFontMetrics(bold).horizontalAdvance(title) - fontMetrics().horizontalAdvance(title);
    size.rwidth() += qMax(0, extra);
    return size;
}

void HighlightTabBar::paintEvent(QPaintEvent* event)
{
    const QColor highlight = highlightColor();
    QStylePainter painter(this);

    for (int i = 0; i < count(); ++i) {
        if (!event->region().intersects(tabRect(i)))
            continue;

        QStyleOptionTab option;
        initStyleOption(&option, i);

        const auto info = m_highlights.constFind(i);
        if (info == m_highlights.cend() || !info->highlighted) {
            painter.drawControl(QStyle::CE_TabBarTab, option);
            continue;
        }

        option.palette.setColor(QPalette::WindowText, info->blinkState ? highlight : QColor());
        const QString text = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_TabBarTab, option);

        painter.save();
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(info->blinkState ? highlight : option.palette.color(QPalette::WindowText));
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
        // The text is a tab text, "&&" for each "&" shown.
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextHideMnemonic, text);
        painter.restore();
    }
}
